#include "DialogLook.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QFont DialogLook::tahoma(int pixels, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void DialogLook::centreOnScreen(QWidget &dialog)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
}
