// The program as main() runs it, with one difference: its station set-up reports
// an active logger, so it stays up for process-level tests (second instance,
// signals), unless AIRVAULT_HOST_STATIONS=database asks for the stations of the
// database. It prints "ready" once start-up has ended and "activated" whenever
// another instance asks it to show itself. A line "start N" on its standard
// input presses logger N's button; "recording N FILE" answers once it records.
#include "app/StartOptions.h"
#include "program/Program.h"
#include "program/ProgramEntry.h"
#include "recording/LoggerEngine.h"
#include "ui/Application.h"
#include "ui/TfrmAudioLogger.h"

#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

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

    // Reads the test's commands from standard input.
    void listen()
    {
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this, input] {
            char line[64] = {};
            const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            for (const QByteArray &command : QByteArray(line, got).split('\n')) {
                if (command.startsWith("start "))
                    press(command.mid(6).toInt());
            }
        });
    }

private:
    bool SetUpStations() override
    {
        return qgetenv("AIRVAULT_HOST_STATIONS") == "database" ? Program::SetUpStations() : true;
    }

    void press(int n)
    {
        if (n < 1 || n > LoggerCount)
            return;
        engine().StartStopButton(n);
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, n, poll] {
            if (engine().logger(n).state() != LoggerState::Encoding)
                return;
            poll->deleteLater();
            poll->stop();
            say(qPrintable(QStringLiteral("recording %1 %2").arg(n).arg(engine().logger(n).session().Filename)));
        });
        poll->start(20);
    }
};

} // namespace

int main(int argc, char **argv)
{
    const StartOptions options(StartOptions::fromArgv(argc, argv));
    if (options.ends())
        return options.finish();
    Application app(argc, argv);
    return ProgramEntry::run(app, options.configDir(), [](const QString &executable, const QString &settingsFolder) {
        auto program = std::make_unique<HostProgram>(executable, nullptr, TaskQueue::Mode::OwnThread, settingsFolder);
        program->listen();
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
