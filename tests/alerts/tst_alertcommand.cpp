/*
 * Runs AlertCommand against real processes. A shell that dumps its environment shows the AIRVAULT_
 * variables an event sets. A missing program, and a script that hangs until a marker file exists,
 * show how failures reach the problem signal only once each. runAll is how every test waits for a
 * batch.
 */
#include "alerts/AlertCommand.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

Q_DECLARE_METATYPE(ExternalCommand::Result)

// The station's command for real: what it gets, and what the log hears of it.
class tst_AlertCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static AlertEvent event(const QString &name)
    {
        // A fixed time at UTC+7, so AIRVAULT_SINCE must carry the +07:00 offset whatever the
        // machine's own zone.
        const QDateTime since(QDate(2026, 12, 13), QTime(2, 10, 5), QTimeZone(7 * 3600));
        return {name, QStringLiteral("2"), since, QStringLiteral("Logger 2 senyap"),
                QStringLiteral("Logger 2 senyap sejak 02:10:05: level di bawah -50 dBFS lebih dari 60 detik"), true};
    }

    // Runs `count` events and waits for all of them; the problems reported.
    static QStringList runAll(AlertCommand &command, int count)
    {
        QSignalSpy ran(&command, &AlertCommand::ran);
        QStringList problems;
        // The connection is dropped before returning, because the lambda holds `problems` by
        // reference and later runs would otherwise reach a list that no longer exists.
        auto c = QObject::connect(&command, &AlertCommand::problem, [&](const QString &t) { problems.append(t); });
        for (int i = 0; i < count; ++i)
            command.run(event(QStringLiteral("silence")));
        // Waits up to 20 s for `count` ran signals; on timeout the result is a single "only N ran"
        // line, so QCOMPARE shows the shortfall.
        const bool all = QTest::qWaitFor([&] { return ran.size() >= count; }, 20000);
        QObject::disconnect(c);
        return all ? problems : QStringList{QStringLiteral("only %1 ran").arg(ran.size())};
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<ExternalCommand::Result>();
    }

    void eventInTheEnvironment()
    {
        const QString out = m_dir.filePath(QStringLiteral("env.txt"));
        AlertCommand command;
        // The station may well choose a shell itself; the quotes keep its script one argument.
        command.setCommandLine(QStringLiteral("sh -c \"env > '%1'\"").arg(out));
        QCOMPARE(runAll(command, 1), QStringList());
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList env = QString::fromUtf8(f.readAll()).split(u'\n');
        QVERIFY(env.contains(QStringLiteral("AIRVAULT_EVENT=silence")));
        QVERIFY(env.contains(QStringLiteral("AIRVAULT_LOGGER=2")));
        QVERIFY(env.contains(QStringLiteral("AIRVAULT_SINCE=2026-12-13T02:10:05+07:00")));
        QVERIFY(env.contains(
            QStringLiteral("AIRVAULT_MESSAGE=Logger 2 senyap sejak 02:10:05: level di bawah -50 dBFS lebih dari 60 detik")));
    }

    void aFailingCommandIsReportedOnce()
    {
        AlertCommand command;
        command.setCommandLine(QStringLiteral("/nonexistent/notify-station"));
        // Three runs of a missing program give a single problem line; two more right after give
        // none, as the failure is unchanged.
        QCOMPARE(runAll(command, 3), QStringList{QStringLiteral(
                                         "Alarm: Perintah /nonexistent/notify-station tidak ditemukan atau tidak dapat "
                                         "dijalankan")});
        QCOMPARE(runAll(command, 2), QStringList());

        // A hang is another failure; after a success the next one is reported again.
        const QString hang = m_dir.filePath(QStringLiteral("hang.sh"));
        QFile f(hang);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script exits at once when a file named after itself plus ".ok" exists; otherwise it
        // sleeps far past the 300 ms timeout set below.
        f.write("#!/bin/sh\n[ -e \"$0.ok\" ] && exit 0\nsleep 600\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        command.setCommandLine(hang);
        command.setTimeoutMs(300);
        QCOMPARE(runAll(command, 2).size(), 1);
        QFile(hang + QStringLiteral(".ok")).open(QIODevice::WriteOnly);
        // With the marker present the command succeeds, so the next hang counts as a new failure
        // and is reported again with the timeout text.
        QCOMPARE(runAll(command, 1), QStringList());
        QFile::remove(hang + QStringLiteral(".ok"));
        QCOMPARE(runAll(command, 1),
                 QStringList{QStringLiteral("Alarm: Perintah %1 tidak selesai pada waktunya dan dihentikan").arg(hang)});
    }
};

QTEST_GUILESS_MAIN(tst_AlertCommand)
#include "tst_alertcommand.moc"
