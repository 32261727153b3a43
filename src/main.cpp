/*
 * Starts the program: the command-line options are read first and may end it, then the application
 * is built and ProgramEntry runs a Program made by the factory given to it.
 */
#include "app/StartOptions.h"
#include "program/Program.h"
#include "program/ProgramEntry.h"
#include "ui/Application.h"

int main(int argc, char **argv)
{
    // Before the application object, which needs a display.
    const StartOptions options(StartOptions::fromArgv(argc, argv));
    if (options.ends())
        return options.finish();

    Application app(argc, argv);
    return ProgramEntry::run(app, options.configDir(), [](const QString &executable, const QString &settingsFolder) {
        return std::make_unique<Program>(executable, nullptr, TaskQueue::Mode::OwnThread, settingsFolder);
    });
}
