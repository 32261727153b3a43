#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The machine's network address, to be given out with the web paths of the
// recordings, and the program's Readme.txt with its paragraphs flowed to the
// box's width; "About" opens the about dialog.
class TdlgInfo : public QDialog
{
    Q_OBJECT
public:
    static const QString ReadmeName;

    // `programFolder` is the folder that holds Readme.txt.
    TdlgInfo(QString programFolder, QWidget *owner);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void edIPAddressPropertiesButtonClick();
    void cxButton1Click();

    QString FProgramFolder;
    int FTag = 0;

    QLineEdit *edIPAddress;
    QPushButton *btnCopy;
    QPlainTextEdit *cxMemo1;
    QPushButton *cxButton1;
    QPushButton *btnClose;
};
