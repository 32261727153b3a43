#include "Application.h"

namespace {
std::function<void()> &exceptionHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The window changes in small pieces many times a second (meters, the blinking
// status). Through X shared memory every flush first waits for the X server to
// let go of the image, a round trip that costs more than sending those few
// pixels over the connection. Must be set before the display is opened.
int &withoutSharedMemoryImages(int &argc)
{
    qputenv("QT_XCB_NO_MITSHM", "1");
    return argc;
}
} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(withoutSharedMemoryImages(argc), argv)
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
