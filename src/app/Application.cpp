/*
 * Wraps Qt event delivery so that an exception thrown from any handler is caught here, passed to
 * one program-wide callback, and the event reported as not handled.
 */
#include "Application.h"

namespace {
std::function<void()> &exceptionHandler()
{
    // A function-local static, so it exists on first use; while empty, notify() skips it.
    static std::function<void()> handler;
    return handler;
}
} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

void Application::setExceptionHandler(std::function<void()> handler)
{
    exceptionHandler() = std::move(handler);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The interrupted operation stops where it was; the program goes on.
        if (const auto &handler = exceptionHandler())
            handler();
        return false;
    }
}
