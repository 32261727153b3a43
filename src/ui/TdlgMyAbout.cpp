/*
 * Builds a fixed-size about box on a dark ground from absolutely placed labels: product name,
 * version, contact address and credits. The address is a ClickableImage whose colour this dialog
 * sets itself. An event filter recolours it as the pointer enters and leaves, and a click gives it
 * the visited colour. The credits text is set again each time the dialog is shown.
 */
#include "TdlgMyAbout.h"

#include "app/ProgramVersion.h"
#include "ui/ClickableImage.h"
#include "ui/DialogLook.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>

const QString TdlgMyAbout::Product = QStringLiteral("Airvault");
// This is computed once, during the static initialisation of this file's constants.
const QString TdlgMyAbout::Version = ProgramVersion::releaseText() + QStringLiteral(" untuk ORX");
const QString TdlgMyAbout::Mail = QStringLiteral("support@orx.example");
const QString TdlgMyAbout::Credits = QStringLiteral(
    "Audio: PulseAudio, hak cipta Lennart Poettering, Pierre Ossman dan kontributornya (LGPL).\n"
    "MP3: LAME beserta dekoder mpglib, hak cipta Mike Cheng, Mark Taylor dan LAME Project (LGPL).\n"
    "AAC: encoder AAC bawaan FFmpeg, hak cipta para pengembang FFmpeg (LGPL), lewat pembungkus fdkaac kami.\n"
    "Airvault, hak cipta ORX. Seluruh hak dilindungi.");
const QColor TdlgMyAbout::MailColour = Qt::white;
const QColor TdlgMyAbout::MailHoverColour = QColor(255, 128, 64);
const QColor TdlgMyAbout::MailVisitedColour = QColor(0, 0, 255);

namespace {

// Every label made here is plain text, so any markup in a string shows as written. Each gets a
// DialogLook::tahoma font and a text colour set in the WindowText role of its own palette. It is
// placed by absolute geometry, not by a layout.
QLabel *label(QWidget *parent, const QString &text, const QRect &place, int pixels, bool bold, const QColor &colour)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(DialogLook::tahoma(pixels, bold));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setGeometry(place);
    return l;
}

} // namespace

TdlgMyAbout::TdlgMyAbout(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgMyAbout"));
    setWindowTitle(QStringLiteral("About..."));
    // Only the fixed-size hint, the title, the system menu and the close button are requested, so
    // no minimise or maximise buttons are asked for.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(360, 255);
    // The labels' own colours are light: the dialog keeps a dark ground of its
    // own, whatever palette the application runs with.
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    setPalette(background);
    setAutoFillBackground(true);

    auto *label1 = label(this, Product, QRect(17, 8, 324, 40), 32, true, Qt::yellow);
    label1->setObjectName(QStringLiteral("Label1"));
    label(this, QStringLiteral("Version :"), QRect(17, 53, 49, 16), 11, false, Qt::white);
    auto *lbVersion = label(this, Version, QRect(67, 53, 274, 16), 11, true, Qt::white);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    label(this, QStringLiteral("Contacts :"), QRect(17, 88, 53, 16), 11, false, Qt::white);

    lbMail = new ClickableImage(this);
    lbMail->setObjectName(QStringLiteral("lbMail"));
    lbMail->setScaledContents(false);
    lbMail->setTextFormat(Qt::PlainText);
    lbMail->setText(Mail);
    lbMail->setFont(DialogLook::tahoma(11, false));
    lbMail->setGeometry(76, 88, 141, 16);
    // The dialog filters lbMail's events so that eventFilter sees its Enter and Leave.
    lbMail->installEventFilter(this);
    setMailColour(MailColour);
    // Clicking only marks the address; no mail program is started.
    connect(lbMail, &ClickableImage::clicked, this, [this] { setMailColour(MailVisitedColour); });

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(17, 110, 324, 5);

    // This label starts empty; showEvent fills it with the credits.
    Label3 = label(this, QString(), QRect(17, 122, 324, 128), 11, false, Qt::white);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    DialogLook::centreOnScreen(*this);
}

void TdlgMyAbout::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // This runs on every show, after the base class has handled the event.
    DialogLook::setSpacedText(*Label3, Credits);
}

void TdlgMyAbout::setMailColour(const QColor &colour)
{
    QPalette p = lbMail->palette();
    p.setColor(QPalette::WindowText, colour);
    lbMail->setPalette(p);
}

bool TdlgMyAbout::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == lbMail) {
        // Entering gives the address the hover colour.
        if (e->type() == QEvent::Enter)
            setMailColour(MailHoverColour);
        else if (e->type() == QEvent::Leave)
            setMailColour(MailVisitedColour);
    }
    // No event is consumed here. After any recolouring, each event still goes on to QDialog's own
    // filter.
    return QDialog::eventFilter(watched, e);
}
