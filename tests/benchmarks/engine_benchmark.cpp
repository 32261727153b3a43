// Four loggers at 48 kHz stereo into lame at 128 kbit/s from tones of a
// private PulseAudio server, logging into a private MariaDB. Each run measures,
// per input per audio-hour: the program's CPU (window thread and audio
// threads) with its window shown and metering, then with the window unmapped
// as a minimized or locked screen leaves it; its encoders; the audio server's
// share; peak memory and samples lost. Then, on the same tones one after
// another, the programs a station would run instead, each as a whole process
// tree with the server's share apart: four parecord | lame pipelines (with
// parecord's own share), four ffmpeg segmenters and one liquidsoap; on the
// burst runs also four rotters on a private jackd fed by its tone client; and
// lame alone on the PCM parecord recorded; with ffmpeg's ebur128 filter in
// its segmenters, the like-for-like peer once loudness is on. Loudness is
// also measured apart, on one PCM: the program's meter and ffmpeg's ebur128
// filter, each with and without true peak. Two kinds of tones: the server's sine
// sources, which hand out 2 s bursts whatever latency is asked, and null sinks
// fed by the server's sine players, whose monitors deliver at the latency a
// client asks, as a sound card does. Runs are separate processes; the figures
// are printed as min / median / max over the runs.
//
//   engine_benchmark [seconds] [runs] [--ours-only] [--tones=burst|latency|both]
//   (default 60 s, 3 runs, both kinds of tones)
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "recording/LoudnessMeter.h"
#include "recording/RecordingClock.h"
#include "support/AudioProbe.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/TempProgramFolder.h"
#include "ui/Application.h"
#include "ui/DarkTheme.h"
#include "ui/TfrmAudioLogger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <vector>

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

// CPU seconds and wake-ups so far of a process's threads, summed by thread name.
struct ThreadUse
{
    double cpu = 0;
    double wakeUps = 0;
};
QMap<QString, ThreadUse> threadsByName(qint64 pid)
{
    QMap<QString, ThreadUse> use;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = tasks + u'/' + task;
        QFile comm(folder + QStringLiteral("/comm"));
        QFile schedstat(folder + QStringLiteral("/schedstat"));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        QString name = task.toLongLong() == pid ? QStringLiteral("main") : QString::fromUtf8(comm.readAll().trimmed());
        name.replace(u' ', u'_');
        ThreadUse &u = use[name];
        u.cpu += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        u.wakeUps += wakeUpsOf(task.toLongLong(), Threads::Main);
    }
    return use;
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

// A reading (CPU seconds, wake-ups) summed over processes.
template <typename Reading>
double sumOver(const QList<qint64> &pids, const Reading &reading)
{
    double sum = 0;
    for (qint64 pid : pids)
        sum += reading(pid);
    return sum;
}

// Every process below `root`, children before their parents' siblings.
QList<qint64> descendantsOf(qint64 root)
{
    QList<qint64> all;
    for (qint64 child : childPids(root))
        all << child << descendantsOf(child);
    return all;
}

QByteArray commandOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// Runs the event loop for a while without spinning.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits `seconds` of steady recording; how long that really took, in seconds.
double steadyStretch(int seconds)
{
    QElapsedTimer steady;
    steady.start();
    waitMs(seconds * 1000);
    return steady.elapsed() / 1000.0;
}

// One measurement: a figure's name, its value, and the target it has, if any.
void figure(const char *name, double value)
{
    std::printf("figure %s %.4f\n", name, value);
    std::fflush(stdout);
}

enum class Tones { Burst, Latency };

// CPU seconds of the children this process has waited for.
double childrenCpu()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Loudness alone, per input per audio-hour, on five minutes of noise bursts
// at 48 kHz stereo: the program's meter fed as an encoder's writer feeds it
// (16384 frames at a time, a minute's figures every minute) and ffmpeg's
// ebur128 filter on the same PCM from a file, each with and without true peak.
void loudnessFigures(const QString &folder)
{
    constexpr int seconds = 300;
    constexpr std::size_t chunk = 16384;
    std::mt19937 random(1770);
    std::uniform_real_distribution<double> level(-38, -14);
    std::normal_distribution<double> noise(0, 1);
    std::vector<std::int16_t> pcm(std::size_t(seconds) * Rate * 2);
    double rms = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        if (i % (std::size_t(Rate) * 2 * 4) == 0) // a new burst every 4 s
            rms = 32767 * std::pow(10.0, level(random) / 20);
        pcm[i] = std::int16_t(std::clamp(std::lround(rms * noise(random)), -32768L, 32767L));
    }
    const QString path = QDir(folder).filePath(QStringLiteral("loudness.raw"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(pcm.data()), qint64(pcm.size() * 2)) != qint64(pcm.size() * 2)) {
        std::fprintf(stderr, "loudness left out: %s not written\n", qPrintable(path));
        return;
    }
    file.close();
    const double perHour = 3600.0 / seconds;
    for (const bool truePeak : {false, true}) {
        const std::unique_ptr<LoudnessMeter> meter = LoudnessMeter::create(Rate, 2, truePeak);
        if (!meter)
            return;
        const double before = cpuOfClock(CLOCK_THREAD_CPUTIME_ID);
        std::size_t sinceMinute = 0;
        for (std::size_t frame = 0; frame < pcm.size() / 2; frame += chunk) {
            const std::size_t frames = std::min(chunk, pcm.size() / 2 - frame);
            meter->add(pcm.data() + frame * 2, frames);
            if ((sinceMinute += frames) >= std::size_t(Rate) * 60) {
                meter->endMinute();
                sinceMinute = 0;
            }
        }
        meter->file();
        figure(truePeak ? "loudness-ours-tp" : "loudness-ours", (cpuOfClock(CLOCK_THREAD_CPUTIME_ID) - before) * perHour);

        const double childrenBefore = childrenCpu();
        QProcess ffmpeg;
        ffmpeg.setStandardOutputFile(QProcess::nullDevice());
        ffmpeg.setStandardErrorFile(QProcess::nullDevice());
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-f", "s16le", "-ar", QString::number(Rate), "-ac", "2", "-i", path, "-af",
                      truePeak ? "ebur128=peak=true" : "ebur128", "-f", "null", "-"});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg's ebur128 left out: it failed\n");
            continue;
        }
        figure(truePeak ? "loudness-ffmpeg-tp" : "loudness-ffmpeg", (childrenCpu() - childrenBefore) * perHour);
    }
    QFile::remove(path);
}

// Per input and audio-hour, from CPU seconds per second of four inputs.
double perInputHour(double cpuPerSecond)
{
    return cpuPerSecond * 3600.0 / Loggers;
}

// Steady-state cost of the program over a stretch: CPU seconds per second of
// the whole process, its window thread, its encoders and the audio server
// (less the tones' own cost), and wake-ups a second.
struct OursCost
{
    double self = 0;
    double window = 0;
    double encoders = 0;
    double server = 0;
    double windowWakeUps = 0;
    double audioWakeUps = 0;
    double encoderWakeUps = 0;
    QMap<QString, ThreadUse> threads; // per second
};

OursCost measureOurs(int seconds, const PrivatePulseServer &server, double serverQuietRate)
{
    const qint64 self = QCoreApplication::applicationPid();
    const QList<qint64> encoders = childPids(self);
    const auto overEncoders = [&encoders](const auto &reading) { return sumOver(encoders, reading); };
    const auto encoderWakeUps = [](qint64 pid) { return wakeUpsOf(pid); };
    const double windowWakeUpsBefore = wakeUpsOf(self, Threads::Main);
    const double audioWakeUpsBefore = wakeUpsOf(self, Threads::Others);
    const double encoderWakeUpsBefore = overEncoders(encoderWakeUps);
    const double selfBefore = cpuOfClock(CLOCK_PROCESS_CPUTIME_ID);
    const double windowBefore = cpuOfClock(CLOCK_THREAD_CPUTIME_ID);
    const double encodersBefore = overEncoders(cpuOfPid);
    const double serverBefore = cpuOfPid(server.pid());
    const QMap<QString, ThreadUse> threadsBefore = threadsByName(self);
    const double ran = steadyStretch(seconds);
    OursCost cost;
    const QMap<QString, ThreadUse> threadsAfter = threadsByName(self);
    for (auto it = threadsAfter.begin(); it != threadsAfter.end(); ++it) {
        const ThreadUse before = threadsBefore.value(it.key());
        cost.threads[it.key()] = {(it->cpu - before.cpu) / ran, (it->wakeUps - before.wakeUps) / ran};
    }
    cost.self = (cpuOfClock(CLOCK_PROCESS_CPUTIME_ID) - selfBefore) / ran;
    cost.window = (cpuOfClock(CLOCK_THREAD_CPUTIME_ID) - windowBefore) / ran;
    cost.encoders = (overEncoders(cpuOfPid) - encodersBefore) / ran;
    cost.server = (cpuOfPid(server.pid()) - serverBefore) / ran - serverQuietRate;
    cost.windowWakeUps = (wakeUpsOf(self, Threads::Main) - windowWakeUpsBefore) / ran;
    cost.audioWakeUps = (wakeUpsOf(self, Threads::Others) - audioWakeUpsBefore) / ran;
    cost.encoderWakeUps = (overEncoders(encoderWakeUps) - encoderWakeUpsBefore) / ran;
    return cost;
}

// A program a station would run instead, over a stretch after it settled:
// CPU seconds per second of its whole process tree, of the parecord
// processes in it, and of its audio server (less the tones' own cost).
struct PeerCost
{
    double tree = 0;
    double parecord = 0;
    double server = 0;
};

// Nothing when a part of the peer ended before the stretch did.
std::optional<PeerCost> measurePeer(const QStringList &commands, int seconds, qint64 serverPid, double serverQuietRate)
{
    std::vector<std::unique_ptr<QProcess>> shells;
    for (const QString &command : commands) {
        auto shell = std::make_unique<QProcess>();
        shell->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        shell->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        shells.push_back(std::move(shell));
    }
    waitMs(settleMs);
    // Only shells that still run: a process id of 0 would take in every process.
    const auto ended = [&shells] {
        return std::any_of(shells.cbegin(), shells.cend(), [](const auto &shell) {
            return shell->state() != QProcess::Running || shell->processId() <= 1;
        });
    };
    if (ended()) {
        std::fprintf(stderr, "a peer ended early: %s\n", qPrintable(commands.first()));
        return std::nullopt;
    }
    QList<qint64> tree;
    for (const auto &shell : shells)
        tree << descendantsOf(shell->processId()) << shell->processId();
    QList<qint64> parecords;
    std::copy_if(tree.cbegin(), tree.cend(), std::back_inserter(parecords),
                 [](qint64 pid) { return commandOf(pid) == "parecord"; });
    const double treeBefore = sumOver(tree, cpuOfPid);
    const double parecordBefore = sumOver(parecords, cpuOfPid);
    const double serverBefore = cpuOfPid(serverPid);
    const double ran = steadyStretch(seconds);
    PeerCost cost;
    cost.tree = (sumOver(tree, cpuOfPid) - treeBefore) / ran;
    cost.parecord = (sumOver(parecords, cpuOfPid) - parecordBefore) / ran;
    cost.server = (cpuOfPid(serverPid) - serverBefore) / ran - serverQuietRate;
    const bool complete = !ended();
    for (qint64 pid : tree)
        ::kill(pid_t(pid), SIGKILL);
    for (const auto &shell : shells)
        shell->waitForFinished();
    if (!complete) {
        std::fprintf(stderr, "a peer ended early: %s\n", qPrintable(commands.first()));
        return std::nullopt;
    }
    return cost;
}

// The peers' command lines on the server's sources, writing into `folder`:
// lame with the loggers' settings, ffmpeg's and liquidsoap's own MP3 encoders
// at the same bit rate and quality, each cutting files by the hour.
QList<QPair<QString, QStringList>> peers(const PrivatePulseServer &server, const QString &folder)
{
    QStringList pipelines;
    QStringList segmenters;
    // Our machines run the benchmark as root, which liquidsoap refuses by default.
    QString script = QStringLiteral("settings.init.allow_root.set(true)\nsettings.frame.audio.samplerate.set(%1)\n").arg(Rate);
    for (int n = 1; n <= Loggers; ++n) {
        const QString source = server.sourceName(n);
        pipelines << QStringLiteral("parecord --raw --device=%1 --rate=%2 --channels=2 --format=s16le"
                                    " | lame -r -s 48 -m j -b 128 -q 5 --quiet - %3/pipe%4.mp3")
                         .arg(source).arg(Rate).arg(folder).arg(n);
        segmenters << QStringLiteral("exec ffmpeg -nostdin -loglevel error -f pulse -sample_rate %1 -channels 2 -i %2"
                                     " -c:a libmp3lame -b:a 128k -compression_level 5 -f segment -segment_time 3600 ")
                              .arg(Rate)
                              .arg(source)
                          + QStringLiteral("%1/ffmpeg%2_").arg(folder).arg(n) + QStringLiteral("%03d.mp3");
        script += QStringLiteral("output.file(%mp3(bitrate=128, internal_quality=5, stereo_mode=\"joint_stereo\"),"
                                 " \"%1/liquidsoap%2_%H.mp3\", input.pulseaudio(device=\"%3\"), fallible=true)\n")
                      .arg(folder).arg(n).arg(source);
    }
    const QString scriptFile = folder + QStringLiteral("/loggers.liq");
    QFile file(scriptFile);
    if (file.open(QIODevice::WriteOnly))
        file.write(script.toUtf8());
    // ffmpeg measuring loudness as it records: the peer to ours with loudness on.
    QStringList measuring;
    for (const QString &segmenter : std::as_const(segmenters))
        measuring << QString(segmenter).replace(QStringLiteral(" -c:a "), QStringLiteral(" -af ebur128=framelog=verbose -c:a "));
    QList<QPair<QString, QStringList>> all{{QStringLiteral("parecord-lame"), pipelines},
                                           {QStringLiteral("ffmpeg"), segmenters},
                                           {QStringLiteral("ffmpeg-ebur128"), measuring}};
    if (!QStandardPaths::findExecutable(QStringLiteral("liquidsoap")).isEmpty())
        all.append({QStringLiteral("liquidsoap"), {QStringLiteral("exec liquidsoap %1").arg(scriptFile)}});
    return all;
}

// The peer on JACK: four rotters (lame at its default quality 3, which rotter
// does not let one set) on a private jackd with its dummy driver, fed by one
// tone client; the server's share is less what the tone alone costs it.
// Nothing when JACK or rotter is missing or does not start.
std::optional<PeerCost> measureRotter(int seconds, const QString &folder)
{
    for (const char *program : {"jackd", "jack_wait", "jack_connect", "jack_simple_client", "rotter"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            std::fprintf(stderr, "rotter left out: no %s\n", program);
            return std::nullopt;
        }
    }
    // Every JACK client started from here finds this server by its name.
    const QByteArray name = "airvault-bench-" + QByteArray::number(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", name);
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    // Their chatter would drown the figures.
    const auto quiet = [](QProcess &p) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    };
    QProcess jackd;
    QProcess tone;
    QProcess waiting;
    for (QProcess *p : {&jackd, &tone, &waiting})
        quiet(*p);
    jackd.start(QStringLiteral("jackd"), {QStringLiteral("-n"), QString::fromLatin1(name), QStringLiteral("-r"), QStringLiteral("-d"),
                                          QStringLiteral("dummy"), QStringLiteral("-r"), QString::number(Rate), QStringLiteral("-p"),
                                          QStringLiteral("1024")});
    std::optional<PeerCost> cost;
    waiting.start(QStringLiteral("jack_wait"), {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("10")});
    if (waiting.waitForFinished(15000) && waiting.exitCode() == 0) {
        tone.start(QStringLiteral("jack_simple_client"), {QStringLiteral("tone")});
        waitMs(settleMs);
        const int quietSeconds = std::min(seconds, 10);
        const double quietBefore = cpuOfPid(jackd.processId());
        waitMs(quietSeconds * 1000);
        const double quietRate = (cpuOfPid(jackd.processId()) - quietBefore) / quietSeconds;
        QStringList rotters;
        for (int n = 1; n <= Loggers; ++n) {
            const QString dir = QStringLiteral("%1/rotter%2").arg(folder).arg(n);
            QDir().mkpath(dir);
            // Its ports appear once it runs; the tone's channels go to them.
            rotters << QStringLiteral("rotter -j -q -f mp3 -b 128 -c 2 -n rotter%1 -L flat %2 &"
                                      " for i in $(seq 100); do jack_connect tone:output1 rotter%1:left 2>/dev/null && break;"
                                      " sleep 0.1; done; jack_connect tone:output2 rotter%1:right; wait")
                           .arg(n)
                           .arg(dir);
        }
        if (tone.state() == QProcess::Running)
            cost = measurePeer(rotters, seconds, jackd.processId(), quietRate);
    } else {
        std::fprintf(stderr, "rotter left out: jackd did not start\n");
    }
    for (QProcess *p : {&tone, &jackd}) {
        p->kill();
        p->waitForFinished();
    }
    qunsetenv("JACK_DEFAULT_SERVER");
    return cost;
}

int singleRun(int runSeconds, Tones tones, bool oursOnly)
{
    PrivatePulseServer server(Loggers, tones == Tones::Burst ? PrivatePulseServer::Lines::Tones
                                                             : PrivatePulseServer::Lines::NullSinks);
    if (!server.start()) {
        std::fprintf(stderr, "audio server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    for (int n = 1; tones == Tones::Latency && n <= Loggers; ++n) {
        if (!server.playSine(n, PrivatePulseServer::toneFrequency(n))) {
            std::fprintf(stderr, "audio server: no tone on line %d\n", n);
            return 1;
        }
    }

    // What the server spends on the tones alone, before anyone captures them;
    // meanwhile, what an empty window woken by a timer at the meters' rate
    // costs this thread on this machine: the floor of the window thread.
    const int quietSeconds = std::min(runSeconds, 10);
    QWidget empty;
    empty.resize(1024, 700);
    empty.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &empty, [] {});
    tick.start(TfrmAudioLogger::MeterIntervalMs);
    const double quietBefore = cpuOfPid(server.pid());
    const double emptyBefore = cpuOfClock(CLOCK_THREAD_CPUTIME_ID);
    waitMs(quietSeconds * 1000);
    const double emptyWindowCpu = cpuOfClock(CLOCK_THREAD_CPUTIME_ID) - emptyBefore;
    const double serverQuietRate = (cpuOfPid(server.pid()) - quietBefore) / quietSeconds;
    tick.stop();
    empty.hide();

    TempProgramFolder folder;
    // Before the program runs: no encoder of its may be reaped while ffmpeg's CPU is counted.
    loudnessFigures(folder.root());
    const QString device = tones == Tones::Burst ? QStringLiteral("Line In %1") : QStringLiteral("Monitor of Line_In_%1");
    QByteArray config;
    for (int n = 1; n <= Loggers; ++n)
        config += QStringLiteral("[Station %1 Settings]\nRecordDeviceName=%4\nRecordFreq=%2\n"
                                 "RecordChannels=2\nEncoder=0\nBitrate=128\nRecordFolder=%3rec%1\n")
                      .arg(n)
                      .arg(Rate)
                      .arg(folder.root(), device.arg(n))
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
    const OursCost shown = measureOurs(runSeconds, server, serverQuietRate);

    // The window unmapped from outside, as a minimized window or a locked
    // screen leaves it; only on a real display.
    std::optional<OursCost> unmapped;
    const QString windowId = QString::number(window->winId());
    if (QGuiApplication::platformName() == QLatin1String("xcb")
        && QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), QStringLiteral("--sync"), windowId}) == 0) {
        waitMs(settleMs);
        unmapped = measureOurs(runSeconds, server, serverQuietRate);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowmap"), QStringLiteral("--sync"), windowId});
    }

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
    window->close();
    program.reset();

    // Per input and audio-hour: the steady rate over an hour plus one rotation.
    const double cut = rotationCpu / Loggers;
    const double oursTree = perInputHour(shown.self + shown.encoders) + cut;
    figure("program", perInputHour(shown.self) + cut);
    figure("window-thread", perInputHour(shown.window) + cut);
    figure("audio-threads", perInputHour(shown.self - shown.window));
    figure("rotation-ms", rotationCpu * 1000);
    figure("empty-window", emptyWindowCpu * 3600.0 / quietSeconds / Loggers);
    figure("encoders", perInputHour(shown.encoders));
    figure("ours-tree", oursTree);
    figure("server-ours", perInputHour(shown.server));
    figure("server-tones", perInputHour(serverQuietRate));
    figure("wakeups-window", shown.windowWakeUps);
    figure("wakeups-audio", shown.audioWakeUps);
    figure("wakeups-encoders", shown.encoderWakeUps);
    if (unmapped) {
        figure("program-unmapped", perInputHour(unmapped->self) + cut);
        figure("window-thread-unmapped", perInputHour(unmapped->window) + cut);
        figure("audio-threads-unmapped", perInputHour(unmapped->self - unmapped->window));
        figure("wakeups-window-unmapped", unmapped->windowWakeUps);
        figure("wakeups-audio-unmapped", unmapped->audioWakeUps);
    }
    // Where the program's own time goes, thread by thread.
    const auto profile = [](const char *stretch, const OursCost &cost) {
        for (auto it = cost.threads.begin(); it != cost.threads.end(); ++it) {
            figure(qPrintable(QStringLiteral("thread-%1-%2-cpu").arg(QLatin1String(stretch), it.key())), perInputHour(it->cpu));
            figure(qPrintable(QStringLiteral("thread-%1-%2-wakeups").arg(QLatin1String(stretch), it.key())), it->wakeUps);
        }
    };
    profile("shown", shown);
    if (unmapped)
        profile("unmapped", *unmapped);
    figure("peak-mb", peakMb);
    figure("lost-frames", double(lost));
    figure("file-shortfall-s", shortfall);
    if (oursOnly)
        return 0;

    // The others, one after another on the same tones.
    const QString peerFolder = folder.root() + QStringLiteral("peers");
    QDir().mkpath(peerFolder);
    const auto report = [oursTree](const QString &name, const std::optional<PeerCost> &cost) {
        if (!cost)
            return;
        const QByteArray key = name.toUtf8();
        figure(QByteArray("peer-" + key).constData(), perInputHour(cost->tree));
        figure(QByteArray("server-" + key).constData(), perInputHour(cost->server));
        figure(QByteArray("ratio-" + key).constData(), oursTree / perInputHour(cost->tree));
        if (cost->parecord > 0)
            figure("parecord-own", perInputHour(cost->parecord));
    };
    for (const auto &[name, commands] : peers(server, peerFolder)) {
        report(name, measurePeer(commands, runSeconds, server.pid(), serverQuietRate));
    }
    // rotter's capture wakes at JACK's period whatever the tones: once, with the burst runs.
    if (tones == Tones::Burst)
        report(QStringLiteral("rotter"), measureRotter(runSeconds, peerFolder));

    // lame alone on the same tones, from files parecord recorded, with the loggers' command line.
    QList<QProcess *> readers;
    const int parecordSeconds = std::min(runSeconds, 30);
    for (int n = 1; n <= Loggers; ++n) {
        auto *p = new QProcess;
        p->setStandardOutputFile(folder.root() + QStringLiteral("capture%1.raw").arg(n));
        p->start(QStringLiteral("parecord"), {QStringLiteral("--raw"), QStringLiteral("--device=%1").arg(server.sourceName(n)),
                                               QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=2"),
                                               QStringLiteral("--format=s16le")});
        readers.append(p);
    }
    waitMs(parecordSeconds * 1000);
    for (QProcess *p : readers) {
        p->kill();
        p->waitForFinished();
        delete p;
    }
    double capturedSeconds = 0;
    const double lameBefore = cpuOf(RUSAGE_CHILDREN);
    for (int n = 1; n <= Loggers; ++n) {
        const QString pcm = folder.root() + QStringLiteral("capture%1.raw").arg(n);
        capturedSeconds += double(QFileInfo(pcm).size()) / (Rate * 4);
        QProcess lame;
        lame.setStandardInputFile(pcm);
        lame.start(QStringLiteral("lame"), {QStringLiteral("-r"), QStringLiteral("-s"), QStringLiteral("48"), QStringLiteral("-m"),
                                            QStringLiteral("j"), QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("-q"),
                                            QStringLiteral("5"), QStringLiteral("--quiet"), QStringLiteral("-"),
                                            folder.root() + QStringLiteral("alone.mp3")});
        lame.waitForFinished(-1);
    }
    const double lameAlone = (cpuOf(RUSAGE_CHILDREN) - lameBefore) / std::max(1.0, capturedSeconds) * Loggers;
    figure("lame-alone", perInputHour(lameAlone));
    return 0;
}

struct Figure
{
    const char *name;
    const char *what;
    const char *target;
};

const Figure Figures[] = {
    {"program", "program, CPU s per input per audio-hour", "shown: <= 1.5 x floor + 1 (latency tones)"},
    {"window-thread", "  window thread (clock, meters, painting)", ""},
    {"empty-window", "    floor: an empty window's 45 ms timer alone", ""},
    {"audio-threads", "  audio threads (capture, rings, writers)", ""},
    {"rotation-ms", "  hourly cut into new files, program CPU ms", ""},
    {"program-unmapped", "program, window unmapped", "<= 1 (latency tones)"},
    {"window-thread-unmapped", "  window thread", ""},
    {"audio-threads-unmapped", "  audio threads", ""},
    {"encoders", "encoders (lame), CPU s per input-hour", ""},
    {"ours-tree", "program + encoders, window shown", ""},
    {"peer-parecord-lame", "parecord | lame pipelines, whole tree", ""},
    {"parecord-own", "  parecord's own share", ""},
    {"peer-ffmpeg", "ffmpeg segmenters, whole tree", ""},
    {"peer-ffmpeg-ebur128", "ffmpeg segmenters with ebur128, whole tree", ""},
    {"peer-liquidsoap", "liquidsoap, whole process", ""},
    {"peer-rotter", "rotter on JACK (lame quality 3), whole tree", ""},
    {"lame-alone", "lame alone on the same PCM from a file", ""},
    {"ratio-parecord-lame", "ours / parecord | lame", "<= 1.05 (burst tones)"},
    {"ratio-ffmpeg", "ours / ffmpeg", "reported"},
    {"ratio-ffmpeg-ebur128", "ours / ffmpeg + ebur128 (loudness on)", "<= 1.05"},
    {"ratio-liquidsoap", "ours / liquidsoap", "reported"},
    {"ratio-rotter", "ours / rotter", "reported"},
    {"server-ours", "audio server for ours, s/input-h", ""},
    {"server-parecord-lame", "audio server for parecord's", ""},
    {"server-ffmpeg", "audio server for ffmpeg's", ""},
    {"server-ffmpeg-ebur128", "audio server for ffmpeg + ebur128's", ""},
    {"server-liquidsoap", "audio server for liquidsoap's", ""},
    {"server-rotter", "jackd for rotter's, less its tone client's", ""},
    {"server-tones", "audio server making the tones (the rig's)", ""},
    {"wakeups-window", "wake-ups a second: window thread", ""},
    {"wakeups-audio", "  audio threads (four loggers)", ""},
    {"wakeups-encoders", "  encoders (four)", ""},
    {"wakeups-window-unmapped", "  window thread, unmapped", ""},
    {"wakeups-audio-unmapped", "  audio threads, unmapped", ""},
    {"loudness-ours", "loudness alone: the program's meter, s/input-h", "<= ffmpeg's"},
    {"loudness-ffmpeg", "  ffmpeg's ebur128 on the same PCM", ""},
    {"loudness-ours-tp", "  the program's meter with true peak", "<= ffmpeg's"},
    {"loudness-ffmpeg-tp", "  ffmpeg's ebur128 with peak=true", ""},
    {"peak-mb", "peak resident memory of the program, MB", "<= 80"},
    {"lost-frames", "frames lost to ring overruns", "0"},
    {"file-shortfall-s", "longest file short of the run, s", ""},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 4 && QByteArray(argv[1]) == "--single") {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        Application app(argc, argv);
        DarkTheme::apply(app);
        return singleRun(std::max(5, QString::fromLocal8Bit(argv[2]).toInt()),
                         QByteArray(argv[3]) == "burst" ? Tones::Burst : Tones::Latency, QByteArray(argv[4]) == "ours");
    }
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool oursOnly = arguments.removeAll(QStringLiteral("--ours-only")) > 0;
    QStringList kinds{QStringLiteral("burst"), QStringLiteral("latency")};
    for (const QString &a : arguments.filter(QStringLiteral("--tones="))) {
        const QString kind = a.mid(8);
        kinds = kind == QLatin1String("both") ? kinds : QStringList{kind};
        arguments.removeAll(a);
    }
    const int runSeconds = arguments.size() > 0 ? std::max(5, arguments[0].toInt()) : 60;
    const int runs = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 3;
    for (const QString &kind : std::as_const(kinds)) {
        std::printf("\n%d runs of %d loggers at %d Hz stereo for %d s, %s tones, display %s\n", runs, Loggers, Rate,
                    runSeconds, qPrintable(kind),
                    qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM").constData());
        QMap<QString, QList<double>> values;
        for (int r = 1; r <= runs; ++r) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--single"), QString::number(runSeconds), kind,
                       oursOnly ? QStringLiteral("ours") : QStringLiteral("all")});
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
        std::printf("\nthreads of the program (CPU s per input-hour, wake-ups a second)\n");
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!it.key().startsWith(QLatin1String("thread-")))
                continue;
            QList<double> v = it.value();
            std::sort(v.begin(), v.end());
            std::printf("%-44s %10.3f %10.3f %10.3f\n", qPrintable(it.key().mid(7)), v.first(), v.at(v.size() / 2), v.last());
        }
        std::fflush(stdout);
    }
    return 0;
}
