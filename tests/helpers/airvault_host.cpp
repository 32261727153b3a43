// The program as main() runs it, with one difference: its station set-up reports
// an active logger, so it stays up for process-level tests (second instance,
// signals). It prints "ready" once start-up has ended and "activated" whenever
// another instance asks it to show itself.
#include "app/Application.h"
#include "app/StartOptions.h"
#include "ui/Program.h"
#include "ui/ProgramEntry.h"
#include "ui/TfrmAudioLogger.h"

#include <QTimer>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class HostProgram : public Program
{
public:
    using Program::Program;

    void activate() override
    {
        Program::activate();
        say("activated");
    }

private:
    bool SetUpStations() override { return true; }
};

} // namespace

int main(int argc, char **argv)
{
    const StartOptions options(StartOptions::fromArgv(argc, argv));
    if (options.ends())
        return options.finish();
    Application app(argc, argv);
    return ProgramEntry::run(app, options.configDir(), [](const QString &executable, const QString &settingsFolder) {
        auto program = std::make_unique<HostProgram>(executable, nullptr, AudioServerTasks::Mode::OwnThread, settingsFolder);
        auto *poll = new QTimer(program.get());
        QObject::connect(poll, &QTimer::timeout, program.get(), [w = &program->window(), poll] {
            if (w->startupStage() == 2) {
                poll->stop();
                say("ready");
            }
        });
        poll->start(20);
        return program;
    });
}
