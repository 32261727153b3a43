#pragma once

#include <QWidget>

class QLabel;

// The start-up splash: borderless, topmost, never activated.
class TfrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSplash(const QString &assetsDir = QString());

    // Shows the window when hidden and puts the text on screen at once.
    void ShowText(const QString &text);
    QString text() const;

private:
    QLabel *m_label1;
};
