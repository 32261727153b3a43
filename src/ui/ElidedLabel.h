#pragma once

#include <QLabel>

// A label that cuts its text at a word and ends it with an ellipsis when the
// text does not fit: on its one line, or, with word wrap on, on the last line
// that its height holds; of a label that reaches past its parent's edge, only
// the part inside counts.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }

    static QString elideAtWord(const QString &text, const QFontMetrics &metrics, int width);
    // Wraps at words into at most `lines` lines of `width`, joined by '\n'.
    static QString elideToLines(const QString &text, const QFontMetrics &metrics, int width, int lines);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QString m_fullText;
};
