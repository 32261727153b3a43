/*
 * Builds a start-up splash window from a picture drawn in code, with text labels on top of it.
 * Only the status line m_label1 changes after construction. ShowText shows the window when needed,
 * raises it and pushes the new text to the screen straight away.
 */
#include "TfrmSplash.h"

#include "app/ProgramVersion.h"
#include "ui/PaintNow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {

// Our own artwork: a dark gradient with the product name and a level-meter motif.
QPixmap splashPicture(QSize size)
{
    // The pixmap's initial contents are undefined, but the gradient below fills all of it.
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    // The gradient runs vertically, from the dark colour at the top to black at the bottom.
    QLinearGradient bg(0, 0, 0, size.height());
    bg.setColorAt(0, QColor(0x10, 0x18, 0x28));
    bg.setColorAt(1, Qt::black);
    p.fillRect(pixmap.rect(), bg);
    // A light footer under the version line, which is navy.
    p.fillRect(QRect(0, 283, size.width(), size.height() - 283), QColor(0xc8, 0xd4, 0xe4));
    // There are 24 bars. Indices 0–14 get the first colour, 15–19 the second and 20–23 the third.
    const QColor zones[] = {QColor(0, 200, 0), QColor(200, 200, 0), QColor(220, 0, 0)};
    for (int i = 0; i < 24; ++i) {
        const QColor c = zones[i < 15 ? 0 : (i < 20 ? 1 : 2)];
        // Bars are 13 px wide on a 17 px pitch from x 19, so the last one spans x 410–423. The
        // heights cycle through 40, 52, 64, 46 and 58 px, for example i=1 gives (7%5)*6+40=52, and
        // they hang down from y 175.
        p.fillRect(19 + i * 17, 175, 13, 40 + ((i * 7) % 5) * 6, c);
    }
    QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(0xe8, 0xee, 0xf6));
    // The title box is inset 19 px on both sides of the picture.
    p.drawText(QRect(19, 30, size.width() - 38, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Airvault"));
    QFont sub(QStringLiteral("DejaVu Sans"), 10);
    p.setFont(sub);
    p.setPen(QColor(0x9a, 0xb0, 0xc8));
    p.drawText(QRect(21, 82, size.width() - 40, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Broadcast Audio Logger"));
    return pixmap;
}

} // namespace

// The string argument is ignored. All of the artwork is drawn in code.
TfrmSplash::TfrmSplash(const QString &)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Splash"));
    // Together with NoFocus below, the splash never takes focus or activation from other windows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(461, 330);
    // A black window background sits under the picture label.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(rect());
    // The pixmap is made at the widget's fixed 461×330 size, so the light footer from y 283 is 47
    // px tall.
    image->setPixmap(splashPicture(size()));

    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);

    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    // The status line sits just above the light footer, on the dark part, hence white text.
    m_label1->setGeometry(9, 250, 403, 30);
    m_label1->setFont(font);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A transparent background lets the picture show through behind the text.
    m_label1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    auto *label2 = new QLabel(ProgramVersion::splashText(), this);
    label2->setObjectName(QStringLiteral("Label2"));
    // The version line at y 286 lies inside the light footer, which is why it is drawn in navy.
    label2->setGeometry(74, 286, 102, 14);
    QFont bold = font;
    bold.setBold(true);
    label2->setFont(bold);
    label2->setStyleSheet(QStringLiteral("color: navy; background: transparent;"));

    auto *label3 = new QLabel(QStringLiteral("Merekam siaran tanpa henti, jam demi jam."), this);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(19, 114, 227, 31);
    label3->setWordWrap(true);
    label3->setFont(font);
    label3->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TfrmSplash::ShowText(const QString &text)
{
    // A hidden splash is shown by the first status text.
    if (!isVisible())
        show();
    // Above the main window also where no window manager keeps it on top.
    raise();
    m_label1->setText(text);
    // The painting happens right after the text changes, within this call, because the caller may
    // not return to the event loop between steps.
    PaintNow::paint(*this);
}

QString TfrmSplash::text() const
{
    return m_label1->text();
}
