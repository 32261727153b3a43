#include "ui/PaintNow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

void PaintNow::paint(QWidget &window, int maxWaitMs)
{
    if (!window.isVisible())
        return;
    const QDeadlineTimer deadline(maxWaitMs);
    const auto exposed = [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    while (!exposed() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
    }
    window.repaint();
    // The drawing waits in the display connection's queue until the event
    // loop sends it on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
