#pragma once

#include <functional>
#include <memory>

class Application;
class QString;
class Program;

// The program's life from the single-instance check to the end of the event loop.
class ProgramEntry
{
public:
    using ProgramFactory =
        std::function<std::unique_ptr<Program>(const QString &executablePath, const QString &settingsFolder)>;

    // `configDir` is the settings folder the command line named, or empty for
    // the one SettingsFolder chooses. Returns the exit code: 0 also when
    // another instance was asked to show itself.
    static int run(Application &app, const QString &configDir, const ProgramFactory &makeProgram);
};
