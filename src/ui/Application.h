#pragma once

#include <QApplication>

#include <functional>

// The application object. An exception that escapes an event handler is
// caught here and handed to the installed handler instead of ending the program.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    static void setExceptionHandler(std::function<void()> handler);

    bool notify(QObject *receiver, QEvent *event) override;
};
