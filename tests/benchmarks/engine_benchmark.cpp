// Four loggers at 48 kHz stereo into lame at 128 kbit/s from a private
// PulseAudio server, with the main window's meters running, for a set time.
// Prints CPU seconds per audio-hour of this process, of the encoders and of
// the audio server, peak memory and samples lost; then the same amount of PCM
// through lame alone, and the server's cost for parecord with its defaults.
//
//   engine_benchmark [seconds]      (default 60)
#include "app/Application.h"
#include "platform/PulseAudioBackend.h"
#include "recording/LoggerEngine.h"
#include "support/AudioProbe.h"
#include "support/PrivatePulseServer.h"
#include "support/TempProgramFolder.h"
#include "ui/DarkTheme.h"
#include "ui/Program.h"
#include "ui/TfrmAudioLogger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int Loggers = 4;
constexpr int Rate = 48000;

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuOf(int who)
{
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// CPU seconds a running process has used so far; for this process's own id,
// /proc/<pid>/task/<pid> would be its main thread, /proc/<pid> the whole.
double cpuOfPid(qint64 pid, bool mainThreadOnly = false)
{
    QFile stat(mainThreadOnly ? QStringLiteral("/proc/%1/task/%1/stat").arg(pid) : QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// The program whose station set-up finds the four test loggers.
class BenchProgram : public Program
{
public:
    using Program::Program;

private:
    bool SetUpStations() override
    {
        for (TStation &s : settings().Stations)
            s.Active = true;
        return true;
    }
};

// Runs the event loop for a while without spinning.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    Application app(argc, argv);
    DarkTheme::apply(app);
    const int runSeconds = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 60;
    const double audioHours = Loggers * runSeconds / 3600.0;

    PrivatePulseServer server(Loggers);
    if (!server.start()) {
        std::fprintf(stderr, "audio server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    for (int n = 1; n <= Loggers; ++n)
        server.feed(n, QStringLiteral("sox"), PrivatePulseServer::sineArguments(220.0 * n, 0.5, 330.0 * n, 0.4));

    // What the server spends on the tones alone, before anyone captures them.
    const int quietSeconds = std::min(runSeconds, 20);
    const double quietBefore = cpuOfPid(server.pid());
    waitMs(quietSeconds * 1000);
    const double serverQuietRate = (cpuOfPid(server.pid()) - quietBefore) / quietSeconds;

    TempProgramFolder folder;
    QByteArray config;
    for (int n = 1; n <= Loggers; ++n)
        config += QStringLiteral("[Station %1 Settings]\nRecordDeviceName=Monitor of Line_In_%1\nRecordFreq=%2\n"
                                 "RecordChannels=2\nEncoder=0\nBitrate=128\nRecordFolder=%3rec%1\n")
                      .arg(n)
                      .arg(Rate)
                      .arg(folder.root())
                      .toUtf8();
    folder.writeConfig(config);
    for (int n = 1; n <= Loggers; ++n)
        QDir().mkpath(folder.root() + QStringLiteral("rec%1").arg(n));

    auto program = std::make_unique<BenchProgram>(folder.executable());
    TfrmAudioLogger *window = &program->window();
    window->show();
    QElapsedTimer startup;
    startup.start();
    while (window->startupStage() != 2 && startup.elapsed() < 20000)
        waitMs(50);
    LoggerEngine &engine = program->engine();
    auto &backend = static_cast<PulseAudioBackend &>(engine.backend());

    const double selfBefore = cpuOf(RUSAGE_SELF);
    const double mainBefore = cpuOfPid(QCoreApplication::applicationPid(), true);
    const double childrenBefore = cpuOf(RUSAGE_CHILDREN);
    const double serverBefore = cpuOfPid(server.pid());
    QElapsedTimer run;
    for (int n = 1; n <= Loggers; ++n)
        engine.StartStopButton(n);
    run.start();
    waitMs(runSeconds * 1000);
    std::uint64_t lost = 0;
    QStringList files;
    for (int n = 1; n <= Loggers; ++n) {
        lost += backend.encodeLostFrames(engine.session(n).EncodeHandle);
        files.append(engine.session(n).Filename);
        engine.StartStopButton(n);
    }
    const double ran = run.elapsed() / 1000.0;
    const double selfCpu = cpuOf(RUSAGE_SELF) - selfBefore;
    const double mainThreadCpu = cpuOfPid(QCoreApplication::applicationPid(), true) - mainBefore;
    const double serverCpu = cpuOfPid(server.pid()) - serverBefore - serverQuietRate * ran;
    waitMs(3000); // the encoders finish their files and are reaped
    const double encoderCpu = cpuOf(RUSAGE_CHILDREN) - childrenBefore;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = double(usage.ru_maxrss) / 1024.0;

    double shortest = 1e9;
    for (const QString &f : files) {
        const double length = AudioProbe::decode(f, 8000).seconds();
        std::printf("file %s: %.2f s\n", qPrintable(QFileInfo(f).fileName()), length);
        shortest = std::min(shortest, length);
    }

    // The audio server's cost for the same four streams read by parecord.
    QList<QProcess *> readers;
    const int parecordSeconds = std::min(runSeconds, 30);
    const double serverParecordBefore = cpuOfPid(server.pid());
    for (int n = 1; n <= Loggers; ++n) {
        auto *p = new QProcess;
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QStringLiteral("parecord"), {QStringLiteral("--raw"), QStringLiteral("--device=line%1.monitor").arg(n),
                                               QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=2"),
                                               QStringLiteral("--format=s16le")});
        readers.append(p);
    }
    waitMs(parecordSeconds * 1000);
    const double parecordServerCpu =
        (cpuOfPid(server.pid()) - serverParecordBefore - serverQuietRate * parecordSeconds) * runSeconds / parecordSeconds;
    for (QProcess *p : readers) {
        p->kill();
        p->waitForFinished();
        delete p;
    }

    // lame alone on the same amount of PCM from a file.
    const QString pcm = folder.root() + QStringLiteral("tone.raw");
    QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(Rate),
                                              QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                              QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed"),
                                              QStringLiteral("-t"), QStringLiteral("raw"), pcm, QStringLiteral("synth"),
                                              QString::number(runSeconds), QStringLiteral("sine"),
                                              QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")});
    const double lameBefore = cpuOf(RUSAGE_CHILDREN);
    for (int n = 0; n < Loggers; ++n) {
        QProcess lame;
        lame.setStandardInputFile(pcm);
        lame.start(QStringLiteral("lame"), {QStringLiteral("-r"), QStringLiteral("-s"), QStringLiteral("48"),
                                            QStringLiteral("-q"), QStringLiteral("5"), QStringLiteral("-b"),
                                            QStringLiteral("128"), QStringLiteral("-m"), QStringLiteral("j"),
                                            QStringLiteral("-"), folder.root() + QStringLiteral("alone.mp3")});
        lame.waitForFinished(-1);
    }
    const double lameAlone = cpuOf(RUSAGE_CHILDREN) - lameBefore;

    window->close();
    program.reset();

    const auto perHour = [audioHours](double cpu) { return cpu / audioHours; };
    std::printf("run: %d loggers, %.1f s each, %.3f audio-hours\n", Loggers, ran, audioHours);
    std::printf("our process       : %8.2f CPU s per audio-hour\n", perHour(selfCpu));
    std::printf("  window thread   : %8.2f CPU s per audio-hour (clock, meters, painting)\n", perHour(mainThreadCpu));
    std::printf("  audio threads   : %8.2f CPU s per audio-hour (capture, rings, writers)\n", perHour(selfCpu - mainThreadCpu));
    std::printf("encoders (lame)   : %8.2f CPU s per audio-hour\n", perHour(encoderCpu));
    std::printf("ours + encoders   : %8.2f CPU s per audio-hour\n", perHour(selfCpu + encoderCpu));
    std::printf("lame alone        : %8.2f CPU s per audio-hour\n", perHour(lameAlone));
    std::printf("ratio             : %8.3f (target <= 1.15)\n", (selfCpu + encoderCpu) / lameAlone);
    std::printf("audio server      : %8.2f CPU s per audio-hour for our capture streams (tones alone: %.2f CPU s per hour)\n",
                perHour(serverCpu), serverQuietRate * 3600);
    std::printf("server, parecord  : %8.2f CPU s per audio-hour for parecord's streams with its defaults\n",
                perHour(parecordServerCpu));
    std::printf("peak memory       : %8.1f MB (target <= 80)\n", peakMb);
    std::printf("samples lost      : %8llu (ring overruns); shortest file %.2f s of %.2f s\n",
                static_cast<unsigned long long>(lost), shortest, ran);
    return 0;
}
