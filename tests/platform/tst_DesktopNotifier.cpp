#include "platform/DesktopNotifier.h"

#include <QProcess>
#include <QTest>

#include <csignal>

// A private session bus, and a monitor that prints every Notify call on it.
class tst_DesktopNotifier : public QObject
{
    Q_OBJECT

    qint64 m_busPid = 0;
    QProcess m_monitor;
    QByteArray m_seen;

    bool seen(const QByteArray &text)
    {
        return QTest::qWaitFor([&] {
            m_seen += m_monitor.readAllStandardOutput();
            return m_seen.contains(text);
        }, 10000);
    }

private slots:
    void absentBusCostsNothing()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", "/nonexistent");
        QVERIFY(!DesktopNotifier(QStringLiteral("Airvault")).notify(QStringLiteral("s"), QStringLiteral("b"),
                                                                      DesktopNotifier::Urgency::Critical));
    }

    void notifyCallWithItsUrgencyOnTheBus()
    {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--print-pid=1")});
        QVERIFY2(daemon.waitForFinished(10000) && daemon.exitCode() == 0, "dbus-daemon did not start");
        const QList<QByteArray> lines = daemon.readAllStandardOutput().split('\n');
        QVERIFY(lines.size() >= 2);
        m_busPid = lines.at(1).trimmed().toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", lines.at(0).trimmed());

        m_monitor.start(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--session"),
                         QStringLiteral("interface='org.freedesktop.Notifications',member='Notify'")});
        // Its own name is lost once it has become a monitor.
        QVERIFY(seen("NameLost"));

        const DesktopNotifier notifier(QStringLiteral("Airvault"));
        QVERIFY(notifier.notify(QStringLiteral("Logger 2 senyap"), QStringLiteral("sejak 02:10:00"),
                                DesktopNotifier::Urgency::Critical));
        QVERIFY(seen("sejak 02:10:00"));
        QVERIFY(notifier.notify(QStringLiteral("Logger 2 tidak senyap lagi"), QStringLiteral("sejak 02:12:00"),
                                DesktopNotifier::Urgency::Normal));
        QVERIFY(seen("sejak 02:12:00"));

        const QList<QByteArray> calls = m_seen.split('\n');
        QStringList urgencies;
        for (qsizetype i = 0; i + 1 < calls.size(); ++i)
            if (calls.at(i).contains("string \"urgency\""))
                urgencies.append(QString::fromUtf8(calls.at(i + 1).trimmed()));
        QCOMPARE(urgencies, QStringList({QStringLiteral("variant             byte 2"),
                                         QStringLiteral("variant             byte 1")}));
        QVERIFY(m_seen.contains("string \"Airvault\""));
        QVERIFY(m_seen.contains("string \"Logger 2 senyap\""));
    }

    void cleanupTestCase()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
        if (m_busPid > 0)
            ::kill(pid_t(m_busPid), SIGTERM);
    }
};

QTEST_GUILESS_MAIN(tst_DesktopNotifier)
#include "tst_DesktopNotifier.moc"
