/*
 * Runs a private apache2 in a temp folder for tests: start() writes a config listening on a free
 * loopback port, launches the server in the foreground and waits until that port accepts
 * connections, trying a new port when it never does. Further config goes into the alias folder the
 * config includes, gracefulCommand() gives the command that reloads it, and get() sends plain
 * HTTP/1.0 requests. stop() asks apache2 to stop and kills it when it will not; the destructor
 * calls it. m_error holds the last failure's text.
 */
#include "PrivateApache.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace {

constexpr int answerTimeoutMs = 30000;
constexpr int commandTimeoutMs = 30000;
constexpr int requestTimeoutMs = 10000;
constexpr int launchAttempts = 3;

const QString apacheBinary = QStringLiteral("/usr/sbin/apache2");
const QString moduleFolder = QStringLiteral("/usr/lib/apache2/modules/");

} // namespace

PrivateApache::PrivateApache()
{
    // A test that crashes leaves no server behind.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

PrivateApache::~PrivateApache()
{
    stop();
}

QString PrivateApache::gracefulCommand() const
{
    // One command line, the config path quoted, that reloads the running server with this same
    // config.
    return QStringLiteral("%1 -f \"%2\" -k graceful").arg(apacheBinary, configFile());
}

QString PrivateApache::errorLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("logs/error.log")));
    // Only the last 4000 bytes, enough for a failure message; when the log cannot be read, the
    // reason stands in its place.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : log.errorString();
}

bool PrivateApache::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temp folder");
        return false;
    }
    const QDir dir(m_dir.path());
    for (const QString &sub : {QStringLiteral("alias"), QStringLiteral("logs"), QStringLiteral("run")}) {
        if (!dir.mkpath(sub)) {
            m_error = QStringLiteral("cannot create ") + dir.filePath(sub);
            return false;
        }
    }
    // A free port may be taken by someone else before the server binds it.
    for (int attempt = 0; attempt < launchAttempts; ++attempt) {
        m_port = freePort();
        // Rewritten on each attempt, since the config carries the port.
        if (!writeConfig())
            return false;
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("logs/console.log")), QIODevice::Append);
        m_server.start(apacheBinary, {QStringLiteral("-f"), configFile(), QStringLiteral("-k"),
                                      QStringLiteral("start"), QStringLiteral("-DFOREGROUND")});
        // A launch failure is not retried; only a server that never answers on its port is.
        if (!m_server.waitForStarted()) {
            m_error = QStringLiteral("apache2: ") + m_server.errorString();
            return false;
        }
        const QDeadlineTimer deadline(answerTimeoutMs);
        // Polls until the port connects, giving up once apache2 exits or the deadline passes.
        while (m_server.state() == QProcess::Running && !deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(1000))
                return true;
            QThread::msleep(50);
        }
        m_error = QStringLiteral("apache2 does not answer: ") + errorLog();
        // m_error is set first; stop() replaces it when stopping fails as well.
        stop();
    }
    return false;
}

bool PrivateApache::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return true;
    // Asks through apache2 -k stop first and kills only when that fails or the server does not
    // exit; false means it had to be killed.
    if (apachectl(QStringLiteral("stop")) && m_server.waitForFinished(commandTimeoutMs))
        return true;
    m_error = QStringLiteral("apache2 does not stop: ") + errorLog();
    m_server.kill();
    m_server.waitForFinished(commandTimeoutMs);
    return false;
}

bool PrivateApache::writeConfig()
{
    QFile config(configFile());
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = config.errorString();
        return false;
    }
    QString text = QStringLiteral("ServerRoot \"%1\"\n"
                                  "ServerName 127.0.0.1\n"
                                  "Listen 127.0.0.1:%2\n"
                                  "PidFile \"%1/run/httpd.pid\"\n"
                                  "DefaultRuntimeDir \"%1/run\"\n"
                                  "ErrorLog \"%1/logs/error.log\"\n"
                                  "User www-data\n"
                                  "Group www-data\n")
                       .arg(m_dir.path())
                       .arg(m_port);
    for (const char *module : {"mpm_event", "authz_core", "alias", "dir", "autoindex", "mime", "env", "cgid",
                               "authn_core", "authn_file", "auth_basic", "authz_user"})
        text += QStringLiteral("LoadModule %1_module %2mod_%1.so\n").arg(QLatin1String(module), moduleFolder);
    // A sanitizer build's CGI programs get the test run's sanitizer options.
    for (const char *variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(variable))
            text += QStringLiteral("PassEnv %1\n").arg(QLatin1String(variable));
    }
    // As a station's server: nothing is served that the aliases do not grant.
    text += QStringLiteral("TypesConfig /etc/mime.types\n"
                           "<Directory />\n"
                           "  Require all denied\n"
                           "</Directory>\n"
                           "IncludeOptional \"%1/alias/*.conf\"\n")
                .arg(m_dir.path());
    config.write(text.toUtf8());
    return config.flush();
}

bool PrivateApache::apachectl(const QString &action)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(apacheBinary, {QStringLiteral("-f"), configFile(), QStringLiteral("-k"), action});
    // A command that hangs is killed so the caller does not wait on it forever.
    if (!process.waitForFinished(commandTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        m_error = QStringLiteral("apache2 -k %1 hangs").arg(action);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("apache2 -k %1: %2").arg(action, QString::fromUtf8(process.readAll()));
        return false;
    }
    return true;
}

PrivateApache::Response PrivateApache::get(const QByteArray &path, const QByteArray &credentials) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    if (!socket.waitForConnected(requestTimeoutMs))
        return {};
    // Empty credentials send no Authorization header; otherwise they go base64-encoded as HTTP
    // Basic authentication requires.
    const QByteArray authorization =
        credentials.isEmpty() ? QByteArray() : "Authorization: Basic " + credentials.toBase64() + "\r\n";
    // Under HTTP/1.0 the server closes the connection after the reply, so reading until the socket
    // disconnects collects the whole response.
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + authorization + "\r\n");
    QByteArray reply;
    const QDeadlineTimer deadline(requestTimeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        reply += socket.readAll();
    }
    reply += socket.readAll();
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> statusLine = reply.left(reply.indexOf("\r\n")).split(' ');
    // No blank line ending the headers, or a first line not starting with HTTP/, gives an empty
    // Response.
    if (headerEnd < 0 || statusLine.size() < 2 || !statusLine.first().startsWith("HTTP/"))
        return {};
    // `HTTP/1.1 200 OK` gives status 200; the headers stop before the blank line and the body
    // starts after it.
    return {statusLine.at(1).toInt(), reply.left(headerEnd), reply.mid(headerEnd + 4)};
}

bool PrivateApache::openToServer(const QString &folder, const QString &top)
{
    // Both paths are made absolute and clean so the prefix test compares like with like; a folder
    // outside `top` fails at once.
    const QString topPath = QDir::cleanPath(QFileInfo(top).absoluteFilePath());
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (path != topPath && !path.startsWith(topPath + u'/'))
        return false;
    // Walks from the folder up to /, one parent per turn, failing on the first path stat cannot
    // read.
    for (;; path = QFileInfo(path).path()) {
        struct stat info {};
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &info) != 0)
            return false;
        // Folders whose path begins with top's get read and enter rights for others added; the
        // ones above must already let others enter.
        const bool opened = path.startsWith(topPath);
        if (opened && ::chmod(name.constData(), info.st_mode | S_IROTH | S_IXOTH) != 0)
            return false;
        if (!opened && !(info.st_mode & S_IXOTH))
            return false;
        if (path == QStringLiteral("/"))
            return true;
    }
}

int PrivateApache::freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port; it is released when `probe` closes, so it may be
    // taken before apache2 binds it, which start() answers by retrying.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
