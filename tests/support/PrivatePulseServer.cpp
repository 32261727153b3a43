/*
 * Runs a pulseaudio daemon of the test's own in a temporary folder and drives it through pactl,
 * pacat and parec. start() writes a startup script that loads one module per line and then the
 * unix socket, and points PULSE_SERVER at that socket. It then calls launch(), which polls pactl
 * info until the daemon answers; kill() and restart() reuse the same script and socket. Every
 * child goes through prepare() for its environment and lifetime, and end() stops it. Each step
 * that fails sets m_error and returns false, and waitForSound() is how start(), feed() and
 * playSine() decide that a source carries audio.
 */
#include "PrivatePulseServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Upper bound for launch()'s poll of pactl info; at 100 ms between tries that allows at most about
// 150 attempts, fewer since each pactl run takes time too.
constexpr int startTimeoutMs = 15000;
// How long waitForSound() waits for parec's first bytes before it calls the source silent.
constexpr int monitorTimeoutMs = 15000;

} // namespace

// Saves the test process's own PULSE_SERVER before start() overwrites it, keeping "was set" apart
// from the value so the destructor can restore or unset it exactly.
PrivatePulseServer::PrivatePulseServer(int lines, Lines kind)
    : m_lines(lines)
    , m_kind(kind)
{
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
}

PrivatePulseServer::~PrivatePulseServer()
{
    // Players first: a feeder pipeline lists the player after its producer.
    for (auto it = m_feeders.rbegin(); it != m_feeders.rend(); ++it)
        end(**it);
    // end() returns at once for a process that is not running, so a server left dead by kill()
    // without restart() is passed over here.
    end(m_server);
    // Puts the environment back as the constructor found it, so later tests in the same process do
    // not reach a vanished socket.
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_previousServer);
    else
        qunsetenv("PULSE_SERVER");
}

QString PrivatePulseServer::address() const
{
    // Same socket path the startup script gives module-native-protocol-unix, with the unix: prefix
    // that PULSE_SERVER takes.
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

QString PrivatePulseServer::sourceName(int line) const
{
    return m_kind == Lines::Tones ? QStringLiteral("tone%1").arg(line) : QStringLiteral("line%1.monitor").arg(line);
}

QStringList PrivatePulseServer::lineModule(int line) const
{
    // Element 1 is always the name argument (source_name= or sink_name=), which unloadLine()
    // searches for; tone 3, for example, runs at toneFrequency(3) = 300 + 600 = 900 Hz.
    if (m_kind == Lines::Tones)
        return {QStringLiteral("module-sine-source"), QStringLiteral("source_name=tone%1").arg(line),
                QStringLiteral("rate=48000"), QStringLiteral("frequency=%1").arg(toneFrequency(line)),
                QStringLiteral("source_properties='device.description=\"Line In %1\"'").arg(line)};
    return {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=line%1").arg(line),
            QStringLiteral("format=s16le"), QStringLiteral("rate=48000"), QStringLiteral("channels=2"),
            QStringLiteral("sink_properties=device.description=Line_In_%1").arg(line)};
}

bool PrivatePulseServer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temp folder");
        return false;
    }
    // The script lives in the temp folder and every launch() reads it again, so restart() brings
    // back the same lines without rewriting it.
    QFile script(m_dir.filePath(QStringLiteral("pa.pa")));
    if (!script.open(QIODevice::WriteOnly)) {
        m_error = script.errorString();
        return false;
    }
    // One load-module line per line, e.g. "load-module module-null-sink sink_name=line1
    // format=s16le rate=48000 channels=2 ...".
    for (int line = 1; line <= m_lines; ++line)
        script.write("load-module " + lineModule(line).join(u' ').toUtf8() + '\n');
    // The socket last: a client that reaches the server finds every line.
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n")
                     .arg(m_dir.filePath(QStringLiteral("native")))
                     .toUtf8());
    // Closed, and so flushed, before the daemon is started to read it.
    script.close();
    // Set in this process so the code under test finds the private server; children get the same
    // value from prepare().
    qputenv("PULSE_SERVER", address().toUtf8());
    if (!launch())
        return false;
    // Null sinks stay silent until feed() or playSine(), so only tone lines are waited for here.
    if (m_kind == Lines::Tones) {
        for (int line = 1; line <= m_lines; ++line) {
            if (!waitForSound(sourceName(line)))
                return false;
        }
    }
    return true;
}

bool PrivatePulseServer::restart()
{
    // Skips the sound wait on purpose; QProcess will not start m_server while it still runs, so
    // this only works after kill() or an exit.
    return launch();
}

bool PrivatePulseServer::kill()
{
    if (m_server.state() == QProcess::NotRunning) {
        m_error = QStringLiteral("pulseaudio is not running");
        return false;
    }
    // On Unix QProcess::kill() sends SIGKILL, so the daemon gets no chance to say goodbye to its
    // clients.
    m_server.kill();
    if (!m_server.waitForFinished(10000)) {
        m_error = QStringLiteral("pulseaudio survives SIGKILL");
        return false;
    }
    return true;
}

// --daemonize=no keeps pulseaudio as this QProcess's child so kill() and end() reach it, -n skips
// the default script and -F loads pa.pa instead, and --exit-idle-time=-1 keeps it alive with no
// clients.
bool PrivatePulseServer::launch()
{
    prepare(m_server);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    // Appended, so a restart keeps the earlier run's messages in the same log.
    m_server.setStandardErrorFile(m_dir.filePath(QStringLiteral("pulseaudio.log")), QIODevice::Append);
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=false"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"), QStringLiteral("-F"),
                    m_dir.filePath(QStringLiteral("pa.pa"))});
    if (!m_server.waitForStarted()) {
        m_error = QStringLiteral("pulseaudio: ") + m_server.errorString();
        return false;
    }
    // A running process is not enough: pactl info succeeds only once the script's last line has
    // loaded the socket module.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!pactl({QStringLiteral("info")})) {
        // Gives up early when the daemon has already exited, e.g. on a bad script line, instead of
        // spending the full 15 s.
        if (deadline.hasExpired() || m_server.state() != QProcess::Running) {
            m_error = QStringLiteral("pulseaudio does not answer");
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

bool PrivatePulseServer::feed(int line, const QString &program, const QStringList &arguments)
{
    // The pipeline producer | pacat --device=lineN writes into the line's null sink, whose monitor
    // is the capture source.
    auto producer = std::make_unique<QProcess>();
    auto player = std::make_unique<QProcess>();
    prepare(*producer);
    prepare(*player);
    // QProcess connects the producer's stdout to the player's stdin.
    producer->setStandardOutputProcess(player.get());
    producer->setStandardErrorFile(QProcess::nullDevice());
    player->setStandardOutputFile(QProcess::nullDevice());
    player->setStandardErrorFile(QProcess::nullDevice());
    // Unless a client asks for less, a null sink renders in blocks of about
    // 2 s, and a new capture of its monitor waits that long for its first
    // sound. 1 s keeps that wait short while the player still has enough in
    // hand never to run dry on a busy machine (which would insert silence).
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--device=line%1").arg(line), QStringLiteral("--latency-msec=1000"),
                   QStringLiteral("--rate=48000"),
                   QStringLiteral("--channels=2"), QStringLiteral("--format=s16le")});
    producer->start(program, arguments);
    // waitForStarted only confirms the programs were executed; a producer that dies at once shows
    // up as waitForSound() timing out below.
    const bool started = player->waitForStarted() && producer->waitForStarted();
    // Both are kept even when starting failed, so the destructor ends whichever one did start; the
    // producer-then-player order is what its reverse loop relies on.
    m_feeders.push_back(std::move(producer));
    m_feeders.push_back(std::move(player));
    if (!started) {
        m_error = QStringLiteral("cannot start %1 | pacat").arg(program);
        return false;
    }
    return waitForSound(sourceName(line));
}

QStringList PrivatePulseServer::sineArguments(double leftHz, double leftAmplitude, double rightHz,
                                              double rightAmplitude)
{
    // sox options: -D no dither, -n null input, raw signed 16-bit stereo at 48 kHz to stdout
    // ("-"), 36000 s of one sine per channel, and remix scales each channel; e.g. (440, 0.5, 880,
    // 0.25) ends "remix 1v0.5 2v0.25".
    return {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
            QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
            QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-t"), QStringLiteral("raw"),
            QStringLiteral("-"), QStringLiteral("synth"), QStringLiteral("36000"), QStringLiteral("sine"),
            QString::number(leftHz), QStringLiteral("sine"), QString::number(rightHz),
            QStringLiteral("remix"), QStringLiteral("1v%1").arg(leftAmplitude),
            QStringLiteral("2v%1").arg(rightAmplitude)};
}

bool PrivatePulseServer::unloadLine(int line)
{
    QByteArray modules;
    // The short list prints one tab-separated row per module: index, module name and its
    // arguments.
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules))
        return false;
    // The line's name argument, followed by the argument separator.
    const QByteArray name = lineModule(line).value(1).toUtf8() + ' ';
    for (const QByteArray &row : modules.split('\n')) {
        if (row.contains(name))
            return pactl({QStringLiteral("unload-module"), QString::fromLatin1(row.split('\t').value(0))});
    }
    // Reached when no loaded module carries the line's name, e.g. when it is already unloaded.
    m_error = QStringLiteral("no module for line %1").arg(line);
    return false;
}

bool PrivatePulseServer::loadLine(int line)
{
    // Uses the same arguments as the startup script, so the source comes back under the same name
    // and description.
    return pactl(QStringList{QStringLiteral("load-module")} + lineModule(line));
}

bool PrivatePulseServer::playSine(int line, int frequency)
{
    // module-sine plays into sink lineN, so with null sinks the sound appears on that sink's
    // monitor, which waitForSound() then checks.
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=line%1").arg(line),
                  QStringLiteral("frequency=%1").arg(frequency)})
        && waitForSound(sourceName(line));
}

bool PrivatePulseServer::muteLine(int line, bool muted)
{
    return pactl({QStringLiteral("set-source-mute"), sourceName(line), muted ? QStringLiteral("1") : QStringLiteral("0")});
}

bool PrivatePulseServer::setLineGain(int line, double db)
{
    // The gain goes to pactl as a dB string, e.g. -6 becomes "-6dB".
    return pactl({QStringLiteral("set-source-volume"), sourceName(line), QStringLiteral("%1dB").arg(db)});
}

bool PrivatePulseServer::setDefaultSource(const QString &sourceName)
{
    return pactl({QStringLiteral("set-default-source"), sourceName});
}

// Each call runs a fresh pactl with prepare()'s environment, so it talks to the private server
// whatever this process's PULSE_SERVER holds.
bool PrivatePulseServer::pactl(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    prepare(process);
    process.start(QStringLiteral("pactl"), arguments);
    // A pactl that hangs for 10 s is ended, and m_error names its full command line.
    if (!process.waitForFinished(10000)) {
        end(process);
        m_error = QStringLiteral("pactl %1 hangs").arg(arguments.join(u' '));
        return false;
    }
    // Output is read before the status check, so callers get it even when the command then counts
    // as failed.
    if (output)
        *output = process.readAllStandardOutput();
    // A crash or a non-zero exit code both fail, with pactl's stderr as the message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("pactl %1: %2")
                      .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

bool PrivatePulseServer::waitForSound(const QString &source)
{
    // A fresh server's sources stay silent for a while; tests start their
    // clocks only once sound arrives.
    QProcess recorder;
    prepare(recorder);
    // Records raw audio from the source; any non-empty read counts as sound, whatever the samples
    // hold.
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + source, QStringLiteral("--raw"), QStringLiteral("--rate=48000"),
                    QStringLiteral("--channels=2"), QStringLiteral("--format=s16le")});
    const QDeadlineTimer deadline(monitorTimeoutMs);
    bool delivered = false;
    // waitForReadyRead gets only the time left, so the whole loop stays inside one 15 s budget; a
    // parec that exits makes it return false and ends the loop.
    while (!delivered && !deadline.hasExpired() && recorder.waitForReadyRead(int(deadline.remainingTime())))
        delivered = !recorder.readAllStandardOutput().isEmpty();
    // parec records without end, so it is stopped here whether or not sound came.
    end(recorder);
    if (!delivered)
        m_error = QStringLiteral("%1 delivers nothing").arg(source);
    return delivered;
}

void PrivatePulseServer::prepare(QProcess &process) const
{
    // HOME and XDG_RUNTIME_DIR point pulseaudio's per-user files into the temp folder, and
    // PULSE_SERVER sends every client to this server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("PULSE_SERVER"), address());
    process.setProcessEnvironment(environment);
    // A test that crashes takes its server and players along.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// SIGTERM first with 3 s of grace, then SIGKILL with another 3 s, so one call blocks for at most
// about 6 s.
void PrivatePulseServer::end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}
