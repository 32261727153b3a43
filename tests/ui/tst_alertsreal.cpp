// Alerts from the running program against real parts: a private PulseAudio
// whose line plays silence, a logger whose encoder is missing in its
// scheduled hour, the station's own command, and the ledger's silent stretches.
#include "alerts/AlertCoordinator.h"
#include "platform/Clock.h"
#include "recording/LedgerReader.h"
#include "recording/LedgerWriter.h"
#include "schedules/WeeklySchedules.h"
#include "support/OffsetClock.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/ProgramRig.h"

#include <QtTest>

// One private MariaDB is started once, in initTestCase, and shared by both tests; each test builds
// its own PulseAudio server and program rig on top of it.
class TestAlertsReal : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_db;

    // A command that notes each event it is run for in `out`.
    static QString noteCommand(const TempProgramFolder &folder, const QString &out)
    {
        // The script sits in the rig's temporary root and appends the event and logger taken from
        // the environment to the file named by its first argument, so silence on logger 2 notes
        // "silence 2".
        const QString script = folder.root() + "note-alert.sh";
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\necho \"$AIRVAULT_EVENT $AIRVAULT_LOGGER\" >> \"$1\"\n");
        file.close();
        // The command is run as a program, so without the owner's execute bit nothing would ever
        // be noted.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return QStringLiteral("%1 %2").arg(script, out);
    }

    static QStringList linesOf(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // A file the command has not written yet gives an empty list, so QTRY_COMPARE keeps
        // polling; SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() { QVERIFY2(m_db.start(), qPrintable(m_db.errorString())); }

    void silentLineIsShownReportedAndKeptInTheLedger()
    {
        PrivatePulseServer server(2);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.feed(1, "sox", PrivatePulseServer::sineArguments(440, 0.5, 440, 0.5)));
        QVERIFY(server.feed(2, "sox", PrivatePulseServer::sineArguments(440, 0.0, 440, 0.0)));
        ProgramRig rig(m_db, 2, QStringLiteral(AIRVAULT_BIN_DIR), QStringLiteral("Monitor of Line_In_%1"));
        const QString noted = rig.folder.root() + "alerts.txt";
        AlertSettings alerts;
        // A 5 second limit lets the status turn well inside the 15 second wait below.
        alerts.SilenceSeconds = 5;
        alerts.Command = noteCommand(rig.folder, noted);
        rig.program->alerts().setSettings(alerts);
        QVERIFY(rig.audioFlows(1));
        QTRY_VERIFY(rig.engine().logger(2).IsCapturing());
        // Each press starts its logger; the same two calls further down stop them again.
        rig.engine().StartStopButton(1);
        rig.engine().StartStopButton(2);

        QTRY_COMPARE_WITH_TIMEOUT(rig.status(2), QStringLiteral("SENYAP"), 15000);
        QCOMPARE(rig.status(1), QStringLiteral("AKTIF"));
        const QRegularExpression silenceLine(R"( : Logger 2 senyap sejak \d\d:\d\d:\d\d: level di bawah -50 dBFS lebih dari 5 detik$)");
        // The report must come to exactly one line, and logger 1, which plays a tone, must not be
        // reported at all.
        QTRY_COMPARE(rig.lines().filter(silenceLine).size(), 1);
        QVERIFY(rig.lines().filter("Logger 1 senyap").isEmpty());
        QTRY_COMPARE(linesOf(noted), QStringList{"silence 2"});
        QTest::qWait(1000);
        const QString file1 = rig.engine().logger(1).session().FilenameDB;
        const QString file2 = rig.engine().logger(2).session().FilenameDB;
        rig.engine().StartStopButton(1);
        rig.engine().StartStopButton(2);
        // The ledgers are read only after the rig is finished.
        rig.finish();

        const QDate day = Clock::current().now().date();
        // Looks through that day's ledger in the logger's record folder for the Close line of the
        // given file; with none it returns an empty LedgerLine, so the file compare below fails
        // with a visible difference.
        const auto closeOf = [&](int n, const QString &file) {
            const QString folder = rig.recordFolder(n) + '/' + day.toString("yyyy-MM-dd");
            for (const LedgerLine &line : LedgerReader::read(LedgerWriter::pathFor(folder, day)).lines)
                if (line.event == LedgerLine::Event::Close && line.file == file)
                    return line;
            return LedgerLine();
        };
        const LedgerLine silent = closeOf(2, file2);
        QCOMPARE(silent.file, file2);
        QCOMPARE(silent.silent.size(), 1);
        const QJsonArray stretch = silent.silent.first().toArray();
        qInfo("silent stretch [%g, %g] of a %lld ms file", stretch.at(0).toDouble(), stretch.at(1).toDouble(), silent.spanMs());
        QVERIFY(stretch.at(0).toDouble() <= 1);
        // The stretch starts within the first second and its two values add up to the file's span
        // within 1.5 s: for a 12000 ms file, [0.3, 11.4] sums to 11.7, which is 0.3 from 12.0 and
        // passes.
        QVERIFY(std::abs(stretch.at(0).toDouble() + stretch.at(1).toDouble() - silent.spanMs() / 1000.0) <= 1.5);
        QCOMPARE(closeOf(1, file1).silent, QJsonArray());
    }

    void scheduledHourWithoutItsEncoderSaysItDoesNotRecord()
    {
        // Well before the next change of minute, when the schedule would start it.
        const QDateTime now = QDateTime::currentDateTime();
        OffsetClock clock(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), 2)));
        // Tones keep the line from being silent, so only the missing encoder can raise an alert.
        PrivatePulseServer server(1, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        // This bin folder is empty, so the logger captures audio but has no encoder to record
        // with.
        TempProgramFolder programs; // no encoder programs at all
        ProgramRig rig(m_db, 1, programs.binDir());
        const QString noted = rig.folder.root() + "alerts.txt";
        AlertSettings alerts;
        alerts.StoppedSeconds = 5;
        alerts.Command = noteCommand(rig.folder, noted);
        rig.program->alerts().setSettings(alerts);
        // Scheduling must be on and loaded before the week is set, so that the schedule asks
        // logger 1 to record while it cannot; after 5 stopped seconds the alert fires.
        rig.program->settings().ScheduleEnabled = true;
        rig.program->schedules().LoadSchedules();
        rig.program->schedules().SetWeek(1, true);
        QTRY_VERIFY(rig.engine().logger(1).IsCapturing());

        QTRY_COMPARE_WITH_TIMEOUT(rig.status(1), QStringLiteral("TDK MEREKAM"), 10000);
        // On failure the message shows every line the program wrote.
        QVERIFY2(!rig.lines().filter(QRegularExpression(R"( : Logger 1 tidak merekam sejak \d\d:\d\d:\d\d \(jadwal merekam, logger tidak merekam\)$)")).isEmpty(),
                 qPrintable(rig.lines().join('\n')));
        QTRY_COMPARE(linesOf(noted), QStringList{"stopped 1"});
        rig.finish();
    }
};

// QTEST_MAIN builds the application and runs every private slot in order.
QTEST_MAIN(TestAlertsReal)
#include "tst_alertsreal.moc"
