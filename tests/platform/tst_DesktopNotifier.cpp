/*
 * Checks that DesktopNotifier::notify returns false when no session bus can be reached, and that
 * on a private bus started by PrivateSessionBus each call carries its application name, summary,
 * body and urgency. The second test reads the bus's text output after both calls and pulls the
 * value line that follows every "urgency" hint, expecting the Critical call first and then the
 * Normal one.
 */
#include "platform/DesktopNotifier.h"
#include "support/PrivateSessionBus.h"

#include <QTest>

// Notifications as a private session bus sees them.
class tst_DesktopNotifier : public QObject
{
    Q_OBJECT

    PrivateSessionBus m_bus;

private slots:
    void absentBusCostsNothing()
    {
        // With the address unset and XDG_RUNTIME_DIR pointing at a missing directory, the notifier
        // has nowhere to find a bus, so notify must report failure.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", "/nonexistent");
        QVERIFY(!DesktopNotifier(QStringLiteral("Airvault")).notify(QStringLiteral("s"), QStringLiteral("b"),
                                                                      DesktopNotifier::Urgency::Critical));
    }

    void notifyCallWithItsUrgencyOnTheBus()
    {
        QVERIFY2(m_bus.start(), "no private session bus");

        const DesktopNotifier notifier(QStringLiteral("Airvault"));
        QVERIFY(notifier.notify(QStringLiteral("Logger 2 senyap"), QStringLiteral("sejak 02:10:00"),
                                DesktopNotifier::Urgency::Critical));
        QVERIFY(m_bus.seen("sejak 02:10:00"));
        QVERIFY(notifier.notify(QStringLiteral("Logger 2 tidak senyap lagi"), QStringLiteral("sejak 02:12:00"),
                                DesktopNotifier::Urgency::Normal));
        QVERIFY(m_bus.seen("sejak 02:12:00"));

        const QList<QByteArray> calls = m_bus.output().split('\n');
        QStringList urgencies;
        // Each line naming the urgency hint is followed by its value line, so the loop stops one
        // line short of the end to keep i + 1 in range.
        for (qsizetype i = 0; i + 1 < calls.size(); ++i)
            if (calls.at(i).contains("string \"urgency\""))
                urgencies.append(QString::fromUtf8(calls.at(i + 1).trimmed()));
        // Critical goes out as byte 2 and Normal as byte 1, in the order of the two calls.
        QCOMPARE(urgencies, QStringList({QStringLiteral("variant             byte 2"),
                                         QStringLiteral("variant             byte 1")}));
        QVERIFY(m_bus.output().contains("string \"Airvault\""));
        QVERIFY(m_bus.output().contains("string \"Logger 2 senyap\""));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopNotifier)
#include "tst_DesktopNotifier.moc"
