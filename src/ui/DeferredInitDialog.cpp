#include "DeferredInitDialog.h"

#include "app/WindowMessages.h"
#include "ui/DialogLook.h"

#include <QCoreApplication>

DeferredInitDialog::DeferredInitDialog(QWidget *owner)
    : QDialog(owner)
{
    setFont(tahoma(12));
}

QFont DeferredInitDialog::tahoma(int pixels)
{
    return DialogLook::tahoma(pixels, true);
}

void DeferredInitDialog::placeFixed(int width, int height)
{
    setFixedSize(width, height);
    DialogLook::centreOnScreen(*this);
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
