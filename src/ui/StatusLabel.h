#pragma once

#include <QLabel>
#include <QStaticText>

// A one-line plain-text label on its own coloured ground. A recording's status
// changes colour every second; its text is laid out again only when the text
// or the font changes, not on each repaint of the colour.
class StatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusLabel(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStaticText m_layout;
    bool m_laidOut = false;
};
