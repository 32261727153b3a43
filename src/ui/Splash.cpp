/*
 * Keeps at most one splash window in a file-local pointer. ShowSplash creates the window on first
 * use. The other calls do nothing while no window exists. CloseSplash deletes the window, so a
 * later ShowSplash makes a new one.
 */
#include "Splash.h"

#include "ui/TfrmSplash.h"

#include <QThread>

namespace {
TfrmSplash *splash = nullptr;
}

void Splash::ShowSplash(const QString &text)
{
    if (!splash)
        splash = new TfrmSplash;
    splash->ShowText(text);
}

void Splash::SetSplashText(const QString &text)
{
    if (splash)
        splash->ShowText(text);
}

void Splash::SetSplashTextAndWait(const QString &text, int milliseconds)
{
    if (!splash)
        return;
    splash->ShowText(text);
    // The calling thread is blocked for the whole wait.
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void Splash::HideSplash()
{
    if (splash)
        splash->hide();
}

void Splash::CloseSplash()
{
    delete splash;
    splash = nullptr;
}

TfrmSplash *Splash::window()
{
    return splash;
}
