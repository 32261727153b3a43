/*
 * Runs a mariadbd of the test's own from a temp folder and drives it with the mariadb command-line
 * client. The first start() installs the data folder with mariadb-install-db, then launches
 * mariadbd on a probed port and polls it until it answers. Later starts only relaunch on the same
 * folder and port. Every query, including the readiness poll and the schema load, goes through
 * client() over the Unix socket. Stopping, freezing and delayed signals all act on m_server's pid,
 * and failures leave their reason in m_error, often with a log tail.
 */
#include "PrivateMariaDb.h"

#include "database/ConnectionSettings.h"
#include "platform/IniFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <chrono>

#include <signal.h>
#include <sys/prctl.h>

namespace {

// Each bound is 30 s: for installing or answering, for one client run, and for the server's end
// after a signal.
constexpr int answerTimeoutMs = 30000;
constexpr int clientTimeoutMs = 30000;
constexpr int stopTimeoutMs = 30000;
constexpr int launchAttempts = 3;

const QString schemaFile = QStringLiteral(AIRVAULT_SOURCE_DIR "/sql/airvault.sql");

} // namespace

PrivateMariaDb::PrivateMariaDb()
{
    // A test that crashes leaves no server behind.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

PrivateMariaDb::~PrivateMariaDb()
{
    // Joined first because destroying a joinable std::thread terminates the program, and so a
    // pending signal lands while the pid still belongs to the server.
    joinSignaller();
    kill();
}

bool PrivateMariaDb::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temp folder");
        return false;
    }
    if (isRunning())
        return true;
    // m_installed stays false until the first launch succeeds, so until then every start runs the
    // installer again.
    if (!m_installed) {
        if (!install())
            return false;
        // A free port may be taken by someone else before the server binds it.
        for (int attempt = 0; attempt < launchAttempts; ++attempt) {
            m_port = freePort();
            if (launch())
                break;
        }
        if (!isRunning())
            return false;
        m_installed = true;
        // Only the first successful start creates the database and loads the schema; later starts
        // keep the data folder as it is.
        return reload();
    }
    return launch();
}

// Each server keeps its temp files in its own folder: servers of tests that
// run side by side would otherwise clash on names in the shared one.
bool PrivateMariaDb::install()
{
    QProcess installer;
    installer.setProcessChannelMode(QProcess::MergedChannels);
    installer.setStandardOutputFile(m_dir.filePath(QStringLiteral("install.log")));
    installer.start(QStringLiteral("mariadb-install-db"),
                    {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                     QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--user=root"),
                     QStringLiteral("--skip-test-db"), QStringLiteral("--innodb-log-file-size=4M"),
                     QStringLiteral("--tmpdir=") + m_dir.path()});
    // A timeout, a crash or a non-zero exit all count as failure; a still-running installer is
    // killed and reaped before install.log is read.
    if (!installer.waitForFinished(answerTimeoutMs) || installer.exitStatus() != QProcess::NormalExit
        || installer.exitCode() != 0) {
        installer.kill();
        installer.waitForFinished();
        m_error = QStringLiteral("mariadb-install-db failed: ") + logTail(QStringLiteral("install.log"));
        return false;
    }
    return true;
}

bool PrivateMariaDb::launch()
{
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the output of earlier launches, since m_server and server.log are reused on
    // every restart.
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_server.start(QStringLiteral("mariadbd"),
                   {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                    QStringLiteral("--socket=") + socketPath(), QStringLiteral("--port=%1").arg(m_port),
                    QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--user=root"),
                    QStringLiteral("--skip-log-bin"), QStringLiteral("--innodb-log-file-size=4M"),
                    QStringLiteral("--tmpdir=") + m_dir.path()});
    if (!m_server.waitForStarted()) {
        m_error = QStringLiteral("mariadbd: ") + m_server.errorString();
        return false;
    }
    return waitUntilAnswering();
}

bool PrivateMariaDb::waitUntilAnswering()
{
    const QDeadlineTimer deadline(answerTimeoutMs);
    // Polls with SELECT 1 every 100 ms, each try giving up after 2 s of connecting. Polling stops
    // after 30 s or when the server has ended; a server that never answers is killed so it does
    // not linger.
    while (!client({QStringLiteral("--connect-timeout=2"), QStringLiteral("--execute=SELECT 1")}, {}, nullptr)) {
        if (m_server.state() != QProcess::Running || deadline.hasExpired()) {
            kill();
            m_error = QStringLiteral("mariadbd does not answer: ") + logTail(QStringLiteral("server.log"));
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

bool PrivateMariaDb::isRunning()
{
    joinSignaller();
    // Joining first waits until any signal from signalAfter has been sent. waitForFinished(100)
    // then lets QProcess notice an end it has not yet seen, at a cost of 100 ms while the server
    // runs.
    return m_server.state() == QProcess::Running && !m_server.waitForFinished(100);
}

bool PrivateMariaDb::stop()
{
    joinSignaller();
    if (!isRunning())
        return true;
    ::kill(pid_t(pid()), SIGTERM);
    ::kill(pid_t(pid()), SIGCONT); // a frozen server would never see the TERM
    // After 30 s without an end, the server is killed and stop reports failure.
    if (m_server.waitForFinished(stopTimeoutMs))
        return true;
    m_error = QStringLiteral("mariadbd does not stop");
    kill();
    return false;
}

bool PrivateMariaDb::kill()
{
    if (m_server.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(pid()), SIGKILL);
    return m_server.waitForFinished(stopTimeoutMs);
}

// A stop signal takes effect once one of the server's threads runs to take
// it; until then the others still answer. So wait until every one stopped.
bool PrivateMariaDb::pause()
{
    if (!isRunning() || ::kill(pid_t(pid()), SIGSTOP) != 0)
        return false;
    // Each thread of the process has a folder under /proc/<pid>/task with its own stat file.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid()));
    const QDeadlineTimer deadline(answerTimeoutMs);
    while (!deadline.hasExpired()) {
        bool allStopped = true;
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
            // The state follows the command name in parentheses: "123 (mariadbd) T ...".
            if (stat.open(QIODevice::ReadOnly)) {
                const QByteArray line = stat.readAll();
                // lastIndexOf finds the last parenthesis even when the command name holds one; the
                // state letter sits two bytes after it, and T means stopped. A task whose stat
                // cannot be opened does not hold the loop back.
                allStopped = allStopped && line.mid(line.lastIndexOf(')') + 2, 1) == "T";
            }
        }
        if (allStopped)
            return true;
        QThread::msleep(10);
    }
    m_error = QStringLiteral("mariadbd does not stop on SIGSTOP");
    return false;
}

bool PrivateMariaDb::resume()
{
    return isRunning() && ::kill(pid_t(pid()), SIGCONT) == 0;
}

void PrivateMariaDb::signalAfter(int signal, int delayMs)
{
    // Assigning to a std::thread that is still joinable would terminate the program, so any
    // earlier signaller is joined first; the pid is captured now.
    joinSignaller();
    const auto target = pid_t(pid());
    m_signaller = std::thread([target, signal, delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(target, signal);
    });
}

void PrivateMariaDb::joinSignaller()
{
    if (m_signaller.joinable())
        m_signaller.join();
}

bool PrivateMariaDb::reload()
{
    const QString name = DatabaseName;
    // Two client runs: the first with no database selected, the second reading sql/airvault.sql as
    // standard input, and only if the first succeeded.
    return client({QStringLiteral("--execute=DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 CHARACTER SET utf8mb4")
                       .arg(name)},
                  {}, nullptr)
           && client({QStringLiteral("--database=") + name}, schemaFile, nullptr);
}

bool PrivateMariaDb::execute(const QString &statements, QString *output)
{
    return client({QStringLiteral("--database=") + DatabaseName, QStringLiteral("--execute=") + statements}, {},
                  output);
}

QString PrivateMariaDb::value(const QString &statement)
{
    QString output;
    if (!execute(statement, &output))
        return {};
    // With --batch each row ends in a newline, so a single value such as 42 arrives as "42\n" and
    // is returned as "42".
    if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    return output;
}

bool PrivateMariaDb::client(const QStringList &arguments, const QString &inputFile, QString *output)
{
    QProcess process;
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    // --batch, --raw and --skip-column-names reduce the output to plain tab-separated rows; the
    // connection goes through the Unix socket as root.
    process.start(QStringLiteral("mariadb"),
                  QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socketPath(),
                              QStringLiteral("--user=root"), QStringLiteral("--batch"), QStringLiteral("--raw"),
                              QStringLiteral("--skip-column-names")}
                      + arguments);
    if (!process.waitForFinished(clientTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        m_error = QStringLiteral("mariadb client hangs");
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("mariadb client: ") + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

QString PrivateMariaDb::logTail(const QString &name) const
{
    QFile log(m_dir.filePath(name));
    if (!log.open(QIODevice::ReadOnly))
        return log.errorString();
    // The server's own error lines say more than the advice that follows them.
    QByteArrayList errors;
    const QByteArray contents = log.readAll();
    for (const QByteArray &line : contents.split('\n')) {
        if (line.contains("ERROR"))
            errors << line;
    }
    // When no line says ERROR, the last 2000 bytes of the log are returned instead.
    return QString::fromLocal8Bit(errors.isEmpty() ? contents.right(2000) : errors.join('\n'));
}

void PrivateMariaDb::writeConnection(const QString &configFile) const
{
    // Points at the TCP port rather than the socket, with root and an empty password as the
    // installer set it up.
    ConnectionSettings::write(configFile, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    ConnectionSettings::write(configFile, QStringLiteral("Port"), QString::number(m_port));
    ConnectionSettings::write(configFile, QStringLiteral("Database"), DatabaseName);
    ConnectionSettings::write(configFile, QStringLiteral("UserName"), QStringLiteral("root"));
    ConnectionSettings::write(configFile, QStringLiteral("Password"), QString());
}

int PrivateMariaDb::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
