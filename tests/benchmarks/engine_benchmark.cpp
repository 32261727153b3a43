// Four loggers at 48 kHz stereo into lame at 128 kbit/s from tones that a
// private PulseAudio server makes itself, logging into a private MariaDB, with
// the program's window shown and metering, for a set time. Each run measures CPU seconds per input per
// audio-hour of the program (window thread and audio threads), of its
// encoders and of the audio server, peak memory and samples lost; then the
// server's cost for parecord streams with their defaults, and what they
// recorded of the same tones through lame alone (scaled to the loggers'
// audio). Runs are separate processes; the figures are printed as
// min / median / max over the runs.
//
//   engine_benchmark [seconds] [runs]      (default 60 s, 3 runs)
#include "app/Application.h"
#include "platform/CommandLine.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/AudioProbe.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/TempProgramFolder.h"
#include "ui/DarkTheme.h"
#include "ui/Program.h"
#include "ui/TfrmAudioLogger.h"

#include <QElapsedTimer>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <ctime>

namespace {

constexpr int Loggers = 4;
constexpr int Rate = 48000;
constexpr int settleMs = 3000;

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// CPU seconds of this process, or of the calling thread, to the nanosecond.
double cpuOfClock(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuOf(int who)
{
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// CPU seconds another running process has used so far, to the nanosecond
// (the scheduler's run time of each of its threads; /proc/<pid>/stat counts
// in clock ticks, too coarse for a server's share of a minute).
double cpuOfPid(qint64 pid)
{
    double sum = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            sum += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return sum;
}

// Times the threads of a process were switched out so far, their wake-ups;
// all threads, only the one whose id is the process's, or all but that one.
enum class Threads { All, Main, Others };
double wakeUpsOf(qint64 pid, Threads which = Threads::All)
{
    double sum = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const bool main = task.toLongLong() == pid;
        if ((which == Threads::Main && !main) || (which == Threads::Others && main))
            continue;
        QFile status(tasks + u'/' + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches") || line.startsWith("nonvoluntary_ctxt_switches"))
                sum += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    return sum;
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

// Processes whose parent is `parent`: the encoders.
QList<qint64> childPids(qint64 parent)
{
    QList<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == parent)
            children.append(pid);
    }
    return children;
}

// Runs the event loop for a while without spinning.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One measurement: a figure's name, its value, and the target it has, if any.
void figure(const char *name, double value)
{
    std::printf("figure %s %.4f\n", name, value);
    std::fflush(stdout);
}

int singleRun(int runSeconds)
{
    PrivatePulseServer server(Loggers, PrivatePulseServer::Lines::Tones);
    if (!server.start()) {
        std::fprintf(stderr, "audio server: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    // What the server spends on the tones alone, before anyone captures them;
    // meanwhile, what an empty window woken by a timer at the clock's rate
    // costs this thread on this machine: the floor of the window thread.
    const int quietSeconds = std::min(runSeconds, 10);
    QWidget empty;
    empty.resize(1024, 700);
    empty.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &empty, [] {});
    tick.start(RecordingClock::IntervalMs);
    const double quietBefore = cpuOfPid(server.pid());
    const double emptyBefore = cpuOfClock(CLOCK_THREAD_CPUTIME_ID);
    waitMs(quietSeconds * 1000);
    const double emptyWindowCpu = cpuOfClock(CLOCK_THREAD_CPUTIME_ID) - emptyBefore;
    const double serverQuietRate = (cpuOfPid(server.pid()) - quietBefore) / quietSeconds;
    tick.stop();
    empty.hide();

    TempProgramFolder folder;
    QByteArray config;
    for (int n = 1; n <= Loggers; ++n)
        config += QStringLiteral("[Station %1 Settings]\nRecordDeviceName=Line In %1\nRecordFreq=%2\n"
                                 "RecordChannels=2\nEncoder=0\nBitrate=128\nRecordFolder=%3rec%1\n")
                      .arg(n)
                      .arg(Rate)
                      .arg(folder.root())
                      .toUtf8();
    folder.writeConfig(config);
    // A station logs every recording and its duration in its database.
    PrivateMariaDb database;
    if (!database.start()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(database.errorString()));
        return 1;
    }
    database.writeConnection(folder.configFile());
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
    waitMs(2000); // past the clock's warm-up

    // The recordings start, then settle: their first second carries one-off
    // work (encoder start-up, first file writes) that an hour carries once.
    QElapsedTimer run;
    run.start();
    for (int n = 1; n <= Loggers; ++n)
        engine.StartStopButton(n);
    waitMs(settleMs);

    // Steady recording, measured per thread group and per encoder process.
    const qint64 self = QCoreApplication::applicationPid();
    const QList<qint64> encoders = childPids(self);
    const auto overEncoders = [&encoders](double (*reading)(qint64)) {
        double sum = 0;
        for (qint64 pid : encoders)
            sum += reading(pid);
        return sum;
    };
    const auto encodersCpu = [&overEncoders] { return overEncoders(cpuOfPid); };
    const auto encodersWakeUps = [&overEncoders] {
        return overEncoders([](qint64 pid) { return wakeUpsOf(pid); });
    };
    const double mainWakeUpsBefore = wakeUpsOf(self, Threads::Main);
    const double otherWakeUpsBefore = wakeUpsOf(self, Threads::Others);
    const double encoderWakeUpsBefore = encodersWakeUps();
    const double selfBefore = cpuOfClock(CLOCK_PROCESS_CPUTIME_ID);
    const double mainBefore = cpuOfClock(CLOCK_THREAD_CPUTIME_ID);
    const double encodersBefore = encodersCpu();
    const double serverBefore = cpuOfPid(server.pid());
    QElapsedTimer steady;
    steady.start();
    waitMs(runSeconds * 1000);
    const double steadySeconds = steady.elapsed() / 1000.0;
    const double selfCpu = cpuOfClock(CLOCK_PROCESS_CPUTIME_ID) - selfBefore;
    const double mainThreadCpu = cpuOfClock(CLOCK_THREAD_CPUTIME_ID) - mainBefore;
    const double encoderCpu = encodersCpu() - encodersBefore;
    const double mainWakeUps = (wakeUpsOf(self, Threads::Main) - mainWakeUpsBefore) / steadySeconds;
    const double otherWakeUps = (wakeUpsOf(self, Threads::Others) - otherWakeUpsBefore) / steadySeconds;
    const double encoderWakeUps = (encodersWakeUps() - encoderWakeUpsBefore) / steadySeconds;
    const double serverCpu = cpuOfPid(server.pid()) - serverBefore - serverQuietRate * steadySeconds;

    // Once an hour every recording is cut into a new file; its cost on the
    // program's threads is added to each hour's steady cost.
    std::uint64_t lost = 0;
    QStringList files;
    for (int n = 1; n <= Loggers; ++n) {
        lost += engine.backend().encodeLostFrames(engine.logger(n).session().EncodeHandle);
        files.append(engine.logger(n).session().Filename);
    }
    const double ran = run.elapsed() / 1000.0;
    // The cut itself runs on the window thread; what follows it in other
    // threads (new writers) is too small to tell from the steady noise.
    const double rotationBefore = cpuOfClock(CLOCK_THREAD_CPUTIME_ID);
    engine.RotateRecordings();
    const double rotationCpu = cpuOfClock(CLOCK_THREAD_CPUTIME_ID) - rotationBefore;
    waitMs(settleMs);
    for (int n = 1; n <= Loggers; ++n)
        engine.StartStopButton(n);
    waitMs(3000); // the encoders finish their files and are reaped
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = double(usage.ru_maxrss) / 1024.0;

    double shortfall = 0;
    for (const QString &f : files) {
        const double length = AudioProbe::decode(f, 8000).seconds();
        std::fprintf(stderr, "%s: %.2f s of %.2f s\n", qPrintable(QFileInfo(f).fileName()), length, ran);
        shortfall = std::max(shortfall, ran - length);
    }

    // The audio server's cost for the same four streams read by parecord,
    // whose recordings are then the PCM for lame alone.
    QList<QProcess *> readers;
    const int parecordSeconds = std::min(runSeconds, 30);
    const double serverParecordBefore = cpuOfPid(server.pid());
    for (int n = 1; n <= Loggers; ++n) {
        auto *p = new QProcess;
        p->setStandardOutputFile(folder.root() + QStringLiteral("capture%1.raw").arg(n));
        p->start(QStringLiteral("parecord"), {QStringLiteral("--raw"), QStringLiteral("--device=%1").arg(server.sourceName(n)),
                                               QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=2"),
                                               QStringLiteral("--format=s16le")});
        readers.append(p);
    }
    waitMs(parecordSeconds * 1000);
    const double parecordServerCpu =
        (cpuOfPid(server.pid()) - serverParecordBefore - serverQuietRate * parecordSeconds) * steadySeconds / parecordSeconds;
    for (QProcess *p : readers) {
        p->kill();
        p->waitForFinished();
        delete p;
    }

    // lame alone on the same tones, from a file, with the loggers' command line.
    QStringList lameArguments = CommandLine::split(program->engine().logger(1).session().Command);
    lameArguments.removeFirst();
    lameArguments.last() = folder.root() + QStringLiteral("alone.mp3");
    double capturedSeconds = 0;
    const double lameBefore = cpuOf(RUSAGE_CHILDREN);
    for (int n = 1; n <= Loggers; ++n) {
        const QString pcm = folder.root() + QStringLiteral("capture%1.raw").arg(n);
        capturedSeconds += double(QFileInfo(pcm).size()) / (Rate * 4);
        QProcess lame;
        lame.setStandardInputFile(pcm);
        lame.start(QStringLiteral("lame"), lameArguments);
        lame.waitForFinished(-1);
    }
    // Scaled to the loggers' audio: parecord ran for a shorter time.
    const double lameAlone = (cpuOf(RUSAGE_CHILDREN) - lameBefore) * (Loggers * steadySeconds) / std::max(1.0, capturedSeconds);

    window->close();
    program.reset();

    // Per input and audio-hour: the steady rate over an hour plus one rotation.
    const auto perHour = [steadySeconds](double cpu, double hourly = 0) {
        return (cpu * 3600.0 / steadySeconds + hourly) / Loggers;
    };
    const double programCpu = perHour(selfCpu, rotationCpu);
    figure("ratio", (programCpu + perHour(encoderCpu)) / perHour(lameAlone));
    figure("program", programCpu);
    figure("window-thread", perHour(mainThreadCpu, rotationCpu));
    figure("audio-threads", perHour(selfCpu - mainThreadCpu));
    figure("rotation-ms", rotationCpu * 1000);
    figure("empty-window", emptyWindowCpu * 3600.0 / quietSeconds / Loggers);
    figure("encoders", perHour(encoderCpu));
    figure("lame-alone", perHour(lameAlone));
    figure("server-ours", perHour(serverCpu));
    figure("server-parecord", perHour(parecordServerCpu));
    figure("server-share", serverCpu / parecordServerCpu);
    figure("wakeups-window", mainWakeUps);
    figure("wakeups-audio", otherWakeUps);
    figure("wakeups-encoders", encoderWakeUps);
    figure("peak-mb", peakMb);
    figure("lost-frames", double(lost));
    figure("file-shortfall-s", shortfall);
    return 0;
}

struct Figure
{
    const char *name;
    const char *what;
    const char *target;
};

const Figure Figures[] = {
    {"ratio", "(program + encoders) / lame alone", "<= 1.15"},
    {"program", "program, CPU s per input per audio-hour", "<= 5"},
    {"window-thread", "  window thread (clock, meters, painting)", ""},
    {"empty-window", "    floor: an empty window's 45 ms timer alone", ""},
    {"audio-threads", "  audio threads (capture, rings, writers)", ""},
    {"rotation-ms", "  hourly cut into new files, program CPU ms", ""},
    {"encoders", "encoders (lame), CPU s per input-hour", ""},
    {"lame-alone", "lame alone, CPU s per input-hour", ""},
    {"server-ours", "audio server for our streams, s/input-h", ""},
    {"server-parecord", "audio server for parecord's, s/input-h", ""},
    {"server-share", "server: ours / parecord's", "<= 0.5"},
    {"wakeups-window", "wake-ups a second: window thread", ""},
    {"wakeups-audio", "  audio threads (four loggers)", ""},
    {"wakeups-encoders", "  encoders (four)", ""},
    {"peak-mb", "peak resident memory of the program, MB", "<= 80"},
    {"lost-frames", "frames lost to ring overruns", "0"},
    {"file-shortfall-s", "longest file short of the run, s", ""},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--single") {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        Application app(argc, argv);
        DarkTheme::apply(app);
        return singleRun(std::max(5, QString::fromLocal8Bit(argv[2]).toInt()));
    }
    QCoreApplication app(argc, argv);
    const int runSeconds = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 60;
    const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    std::printf("%d runs of %d loggers at %d Hz stereo for %d s, display %s\n", runs, Loggers, Rate, runSeconds,
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM").constData());
    QMap<QString, QList<double>> values;
    for (int r = 1; r <= runs; ++r) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--single"), QString::number(runSeconds)});
        run.waitForFinished(-1);
        for (const QByteArray &line : run.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "figure")
                values[QString::fromLatin1(parts[1])].append(parts[2].toDouble());
        }
        if (run.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed\n", r);
            return 1;
        }
        std::printf("run %d done\n", r);
        std::fflush(stdout);
    }
    std::printf("%-44s %10s %10s %10s  %s\n", "figure", "min", "median", "max", "target");
    for (const Figure &f : Figures) {
        QList<double> v = values.value(QString::fromLatin1(f.name));
        if (v.isEmpty())
            continue;
        std::sort(v.begin(), v.end());
        std::printf("%-44s %10.3f %10.3f %10.3f  %s\n", f.what, v.first(), v.at(v.size() / 2), v.last(), f.target);
    }
    return 0;
}
