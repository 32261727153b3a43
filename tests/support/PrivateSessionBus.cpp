/*
 * Starts a forked dbus-daemon, exports its address to this process and runs dbus-monitor filtered
 * to Notify calls on the notifications interface. seen() adds the monitor's new output to m_seen
 * on every poll, so earlier text stays searchable. The destructor kills the monitor and sends
 * SIGTERM to the daemon by its pid, since --fork detaches it from any QProcess.
 */
#include "PrivateSessionBus.h"

#include <QTest>

#include <csignal>

PrivateSessionBus::~PrivateSessionBus()
{
    m_monitor.kill();
    m_monitor.waitForFinished();
    if (m_busPid > 0)
        ::kill(pid_t(m_busPid), SIGTERM);
}

bool PrivateSessionBus::start()
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                 QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0)
        return false;
    // With both print options set to 1, stdout holds the address on the first line and the pid on
    // the second.
    const QList<QByteArray> lines = daemon.readAllStandardOutput().split('\n');
    if (lines.size() < 2)
        return false;
    m_busPid = lines.at(1).trimmed().toLongLong();
    qputenv("DBUS_SESSION_BUS_ADDRESS", lines.at(0).trimmed());
    m_monitor.start(QStringLiteral("dbus-monitor"),
                    {QStringLiteral("--session"),
                     QStringLiteral("interface='org.freedesktop.Notifications',member='Notify'")});
    // Its own name is lost once it has become a monitor.
    return seen("NameLost");
}

bool PrivateSessionBus::seen(const QByteArray &text)
{
    return QTest::qWaitFor([&] {
        m_seen += m_monitor.readAllStandardOutput();
        return m_seen.contains(text);
    }, 10000);
}
