/*
 * Shows the machine's network address with a button that copies it, a read-only box holding the
 * program's readme, and an About button that opens the about dialog. The constructor only builds
 * the widgets. The address lookup and the readme reading wait until the dialog is first shown, and
 * FTag keeps later shows from repeating them.
 */
#include "TdlgInfo.h"

#include "platform/LocalAddress.h"
#include "ui/DialogLook.h"
#include "ui/ParagraphFlow.h"
#include "ui/TdlgMyAbout.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString TdlgInfo::ReadmeName = QStringLiteral("Readme.txt");

TdlgInfo::TdlgInfo(QString programFolder, QWidget *owner)
    : QDialog(owner)
    , FProgramFolder(std::move(programFolder))
{
    setObjectName(QStringLiteral("dlgInfo"));
    setWindowTitle(QStringLiteral("Informasi"));
    setFixedSize(532, 417);
    setFont(DialogLook::tahoma(12, true));

    edIPAddress = new QLineEdit(this);
    edIPAddress->setObjectName(QStringLiteral("edIPAddress"));
    edIPAddress->setReadOnly(true);
    btnCopy = new QPushButton(QStringLiteral("Copy."), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setToolTip(QStringLiteral("Copy ke Clipboard."));
    btnCopy->setAutoDefault(false);
    connect(btnCopy, &QPushButton::clicked, this, &TdlgInfo::edIPAddressPropertiesButtonClick);
    auto *address = new QHBoxLayout;
    address->setSpacing(2);
    address->addWidget(edIPAddress);
    address->addWidget(btnCopy);
    auto *addressBox = new QWidget(this);
    addressBox->setFixedWidth(430);
    addressBox->setLayout(address);
    // The margins are cleared so the field and its button sit flush with the rest of the address
    // row.
    address->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("IP Address :"), this);
    label->setBuddy(edIPAddress);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(label);
    addressRow->addWidget(addressBox);
    addressRow->addStretch();

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setReadOnly(true);
    cxMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The readme lines its tables, lists and heading underlines up in columns.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(12);
    fixed.setBold(false);
    cxMemo1->setFont(fixed);

    cxButton1 = new QPushButton(QStringLiteral("About"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Both buttons get a fixed size and no auto-default. Focus on one of them therefore never
    // makes it the button that Enter presses.
    for (QPushButton *button : {cxButton1, btnClose}) {
        button->setFixedSize(85, 28);
        button->setAutoDefault(false);
    }
    connect(cxButton1, &QPushButton::clicked, this, &TdlgInfo::cxButton1Click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cxButton1);
    buttons->addStretch();
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(addressRow);
    layout->addWidget(separator);
    // With a stretch of 1, the readme box takes all the height the address row, the separator and
    // the buttons leave.
    layout->addWidget(cxMemo1, 1);
    layout->addLayout(buttons);

    btnClose->setFocus();
    DialogLook::centreOnScreen(*this);
}

void TdlgInfo::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only the first show loads anything. A later show keeps the address and the text already in
    // place.
    if (FTag != 0)
        return;
    FTag = 1;
    FormShow();
}

void TdlgInfo::FormShow()
{
    // The lookup is given this dialog and a callback, and the callback writes whatever address it
    // is handed into the field.
    LocalAddress::lookup(this, [this](const QString &address) { edIPAddress->setText(address); });
    QFile readme(QDir(FProgramFolder).filePath(ReadmeName));
    // If the readme cannot be opened, the box stays empty and no error is shown. Otherwise its
    // bytes are read as UTF-8 and passed through ParagraphFlow::flow before they are shown.
    if (readme.open(QIODevice::ReadOnly | QIODevice::Text))
        cxMemo1->setPlainText(ParagraphFlow::flow(QString::fromUtf8(readme.readAll())));
}

void TdlgInfo::edIPAddressPropertiesButtonClick()
{
    // The whole address, whatever happens to be selected in the field.
    if (!edIPAddress->text().isEmpty())
        QGuiApplication::clipboard()->setText(edIPAddress->text());
}

void TdlgInfo::cxButton1Click()
{
    // The about dialog is modal and lives on the stack, so it is destroyed as soon as exec
    // returns.
    TdlgMyAbout about(this);
    about.exec();
}
