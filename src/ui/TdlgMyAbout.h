#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class ClickableImage;
class QLabel;

// Product name, version, the maker's address and the credits of the parts
// the program records and encodes with.
class TdlgMyAbout : public QDialog
{
    Q_OBJECT
public:
    static const QString Product;
    static const QString Version;
    static const QString Mail;
    static const QString Credits;
    static const QColor MailColour;
    static const QColor MailHoverColour;
    static const QColor MailVisitedColour;

    explicit TdlgMyAbout(QWidget *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setMailColour(const QColor &colour);

    QLabel *Label3;
    ClickableImage *lbMail;
};
