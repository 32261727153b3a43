// The program as main() runs it, with one difference: its station set-up reports
// an active logger, so it stays up for process-level tests (second instance,
// signals). It prints "ready" once start-up has ended and "activated" whenever
// another instance asks it to show itself.
#include "app/Application.h"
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

class HostWindow : public TfrmAudioLogger
{
public:
    using TfrmAudioLogger::TfrmAudioLogger;

    void activateFromOtherInstance() override
    {
        TfrmAudioLogger::activateFromOtherInstance();
        say("activated");
    }

private:
    bool SetUpStations() override { return true; }
};

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    return ProgramEntry::run(app, [](const QString &executable) {
        auto window = std::make_unique<HostWindow>(executable);
        auto *poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, window.get(), [w = window.get(), poll] {
            if (w->startupStage() == 2) {
                poll->stop();
                say("ready");
            }
        });
        poll->start(20);
        return window;
    });
}
