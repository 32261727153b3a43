/*
 * Brings up a private audio stack in a temp folder: dbus-daemon, pipewire, wireplumber and
 * pipewire-pulse, launched in that order by start(). Every child gets prepare()'s environment,
 * which points HOME, the XDG folders, the session bus and PULSE_SERVER into the folder, and reads
 * the drop-ins that writeConfig() wrote there. Processes are kept in m_processes in start order;
 * waitFor fails as soon as one has ended, and the destructor ends them in reverse. start()
 * finishes by checking pactl info and that parec reads bytes from tone1.
 */
#include "PrivatePipeWireServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Each wait for a part, and the wait for the first sound, may take this long.
constexpr int startTimeoutMs = 20000;

// The audio test source lives in PipeWire's own graph; its default wave is a
// full-scale sine of 440 Hz. Cards and cameras are no business of a private
// instance: the session manager leaves them to the machine's own (its monitors
// are switched off after their defaults are set, before they are loaded).
const char pipewireDropIn[] = R"(context.spa-libs = {
    audiotestsrc = audiotestsrc/libspa-audiotestsrc
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = audiotestsrc
            node.name        = tone1
            node.description = "Line In 1"
            media.class      = Audio/Source
            audio.rate       = 48000
            audio.channels   = 2
            audio.position   = "FL,FR"
        }
    }
]
)";

// Written into config/wireplumber/main.lua.d, under the config home that prepare() gives every
// child.
const char wireplumberDropIn[] = R"(alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
)";

} // namespace

PrivatePipeWireServer::PrivatePipeWireServer()
{
    // Whether the variable was set is kept apart from its value, so the destructor can restore an
    // unset variable as unset.
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
}

PrivatePipeWireServer::~PrivatePipeWireServer()
{
    // Clients of PipeWire first, the bus last.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        // Each process still running gets SIGTERM, then SIGKILL after 3 s; those that ended or
        // never started are skipped.
        QProcess &process = **it;
        if (process.state() == QProcess::NotRunning)
            continue;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_previousServer);
    else
        qunsetenv("PULSE_SERVER");
}

bool PrivatePipeWireServer::writeConfig()
{
    const QDir root(m_dir.path());
    // Drop-in folders under the config home that prepare() sets, where pipewire and wireplumber
    // look for extra configuration.
    const QString pipewire = root.filePath(QStringLiteral("config/pipewire/pipewire.conf.d"));
    const QString wireplumber = root.filePath(QStringLiteral("config/wireplumber/main.lua.d"));
    if (!QDir().mkpath(pipewire) || !QDir().mkpath(wireplumber)) {
        m_error = QStringLiteral("cannot make the config folders");
        return false;
    }
    for (const auto &[path, text] : {std::pair{pipewire + QStringLiteral("/tone.conf"), pipewireDropIn},
                                     std::pair{wireplumber + QStringLiteral("/60-private.lua"), wireplumberDropIn}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
            m_error = path + QStringLiteral(": ") + file.errorString();
            return false;
        }
    }
    return true;
}

bool PrivatePipeWireServer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temp folder");
        return false;
    }
    if (!writeConfig())
        return false;
    const QString bus = m_dir.filePath(QStringLiteral("bus"));
    const QString pipewireSocket = m_dir.filePath(QStringLiteral("pipewire-0"));
    // The chain stops at the first failure. Each wait lets the next program find what it connects
    // to: first the bus socket, then PipeWire's socket pipewire-0 in the runtime folder.
    // wireplumber and pipewire-pulse get no wait of their own here; the pactl poll and the sound
    // check below wait for their work.
    if (!launch(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=unix:path=") + bus},
                QStringLiteral("dbus.log"))
        || !waitFor([&bus] { return QFile::exists(bus); }, QStringLiteral("the session bus"))
        || !launch(QStringLiteral("pipewire"), {}, QStringLiteral("pipewire.log"))
        || !waitFor([&pipewireSocket] { return QFile::exists(pipewireSocket); }, QStringLiteral("pipewire"))
        || !launch(QStringLiteral("wireplumber"), {}, QStringLiteral("wireplumber.log"))
        || !launch(QStringLiteral("pipewire-pulse"), {}, QStringLiteral("pipewire-pulse.log")))
        return false;
    // Points this test process at the private server, with the same address prepare() gives the
    // children.
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1/pulse/native").arg(m_dir.path()).toUtf8());
    QByteArray info;
    // pactl fails until pipewire-pulse has opened its socket; the last run's output lands in info.
    if (!waitFor([this, &info] { return pactlInfo(&info); }, QStringLiteral("pipewire-pulse")))
        return false;
    // pactl info names the server, and this text rules out another PulseAudio server answering at
    // that address.
    if (!info.contains("on PipeWire")) {
        m_error = QStringLiteral("the server that answers is not PipeWire's: ") + QString::fromUtf8(info);
        return false;
    }
    return soundArrives();
}

bool PrivatePipeWireServer::launch(const QString &program, const QStringList &arguments, const QString &log)
{
    auto process = std::make_unique<QProcess>();
    prepare(*process);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(m_dir.filePath(log));
    process->start(program, arguments);
    const bool started = process->waitForStarted();
    if (!started)
        m_error = program + QStringLiteral(": ") + process->errorString();
    // Kept even when it failed to start, so waitFor reports it and the destructor skips it by its
    // state.
    m_processes.push_back(std::move(process));
    return started;
}

bool PrivatePipeWireServer::waitFor(const std::function<bool()> &ready, const QString &what)
{
    const QDeadlineTimer deadline(startTimeoutMs);
    // Polls every 100 ms. Before each retry every launched process must still be running, so a
    // part that died fails the wait at once, naming its program.
    while (!ready()) {
        for (const auto &process : m_processes) {
            if (process->state() != QProcess::Running) {
                m_error = QStringLiteral("%1 ended while waiting for %2").arg(process->program(), what);
                return false;
            }
        }
        if (deadline.hasExpired()) {
            m_error = what + QStringLiteral(" does not come up");
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

bool PrivatePipeWireServer::pactlInfo(QByteArray *output)
{
    QProcess process;
    prepare(process);
    process.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    // A pactl that hangs is killed after 10 s; output is read even on failure, but only a normal
    // exit with code 0 counts.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PrivatePipeWireServer::soundArrives()
{
    // The session manager links a new recording a moment after it asks;
    // tests start their clocks once sound arrives.
    QProcess recorder;
    prepare(recorder);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + sourceName(), QStringLiteral("--raw"), QStringLiteral("--rate=48000"),
                    QStringLiteral("--channels=2"), QStringLiteral("--format=s16le")});
    const QDeadlineTimer deadline(startTimeoutMs);
    bool delivered = false;
    // Each wait uses the time left; the loop ends on the first non-empty read, on the deadline, or
    // when waitForReadyRead fails, as when parec ends.
    while (!delivered && !deadline.hasExpired() && recorder.waitForReadyRead(int(deadline.remainingTime())))
        delivered = !recorder.readAllStandardOutput().isEmpty();
    recorder.kill();
    recorder.waitForFinished();
    if (!delivered)
        m_error = sourceName() + QStringLiteral(" delivers nothing");
    return delivered;
}

void PrivatePipeWireServer::prepare(QProcess &process) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus")));
    // pipewire-pulse makes its socket at pulse/native under XDG_RUNTIME_DIR, here the temp folder,
    // so every child reaches the private server.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:%1/pulse/native").arg(m_dir.path()));
    process.setProcessEnvironment(environment);
    // A test that crashes takes the servers along.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
