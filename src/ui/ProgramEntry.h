#pragma once

#include <functional>
#include <memory>

class Application;
class QString;
class TfrmAudioLogger;

// The program's life from the single-instance check to the end of the event loop.
class ProgramEntry
{
public:
    using WindowFactory = std::function<std::unique_ptr<TfrmAudioLogger>(const QString &executablePath)>;

    // Returns the exit code: 0 also when another instance was asked to show itself.
    static int run(Application &app, const WindowFactory &makeWindow);
};
