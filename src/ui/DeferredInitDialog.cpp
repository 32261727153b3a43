#include "DeferredInitDialog.h"

#include "app/WindowMessages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

DeferredInitDialog::DeferredInitDialog(QWidget *owner)
    : QDialog(owner)
{
    setFont(tahoma(12));
}

QFont DeferredInitDialog::tahoma(int pixels)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

void DeferredInitDialog::placeFixed(int width, int height)
{
    setFixedSize(width, height);
    // Centred on the screen rather than on the owner.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool DeferredInitDialog::event(QEvent *e)
{
    if (int(e->type()) == MSG_STARTUP) {
        Load();
        FTag = 2;
        return true;
    }
    return QDialog::event(e);
}

void DeferredInitDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (FTag != 0)
        return;
    FTag = 1;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MSG_STARTUP)));
}
