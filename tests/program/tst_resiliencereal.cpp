// The whole program against real parts when they fail: encoders killed, a
// full record folder, sources and the audio server lost and back, a database
// frozen across the hour, a stalled encoder, and STOP pressed on every logger
// at once. A private PulseAudio, MariaDB, lame and the AAC wrapper, as on a
// station.
#include "app/ActivityLogFile.h"
#include "platform/Clock.h"
#include "platform/PulseAudioBackend.h"
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/AudioProbe.h"
#include "support/LoggerSetup.h"
#include "support/OffsetClock.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/ProcessLookup.h"
#include "support/ProgramRig.h"
#include "support/RootOnly.h"
#include "support/SmallFileSystem.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TfrmAudioLogger.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

constexpr int Rate = 48000;

// Today's activity log file, every line of it: the window's view keeps only the latest.
QStringList activityFileLines()
{
    // The date comes from Clock::current(), so the file read is the one for the date that clock
    // reports; a missing file gives an empty list.
    QFile log(ActivityLogFile::defaultFolder() + '/' + ActivityLogFile::fileName(Clock::current().now().date()));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the last newline.
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Resident memory of this process.
qint64 residentKiB()
{
    // Reads VmRSS from the Linux /proc file: -1 if it cannot be opened, and 0 if no VmRSS line
    // matches, since an empty capture converts to 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression rss(QStringLiteral(R"(VmRSS:\s+(\d+) kB)"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

double decodedSeconds(const QString &file)
{
    // A decode failure gives -1, so any length check made against it fails.
    const AudioProbe::Decoded d = AudioProbe::decode(file);
    return d.ok ? d.seconds() : -1.0;
}

} // namespace

class TestResilienceReal : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_db;

    QStringList rowsOf(int logger)
    {
        QString out;
        // Each row reads "HH:MM:SS filename" in insertion order; no rows give an empty list.
        m_db.execute(QStringLiteral("SELECT CONCAT(TIME(start_at), ' ', filename) FROM station_logs WHERE station_id = %1 "
                                    "ORDER BY id").arg(logger),
                     &out);
        return out.split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() { QVERIFY2(m_db.start(), qPrintable(m_db.errorString())); }
    // Clearing station_logs before each test means every row count covers only that test's
    // recordings.
    void init() { QVERIFY(m_db.execute("DELETE FROM station_logs")); }

    void killedEncodersAreReplacedAndTheFilesHoldTheRecording()
    {
        PrivatePulseServer server(3, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 3);
        rig.program->settings().station(2).Encoder = 1; // AAC
        for (int n = 1; n <= 3; ++n)
            QVERIFY(rig.audioFlows(n));
        QElapsedTimer wall;
        wall.start();
        // The wall timer starts before the presses, so its reading at STOP is the longest the
        // recording can be.
        for (int n = 1; n <= 3; ++n)
            rig.engine().StartStopButton(n);
        QTest::qWait(4000);
        const QString first1 = rig.engine().logger(1).session().Filename;
        const QString first2 = rig.engine().logger(2).session().Filename;
        // Loggers 1 (MP3) and 2 (AAC) lose their encoders to SIGKILL, while logger 3 keeps its own
        // as a control.
        for (const QString &file : {first1, first2}) {
            const pid_t pid = pidOf(file);
            QVERIFY2(pid > 0, qPrintable(file));
            ::kill(pid, SIGKILL);
        }
        QElapsedTimer sinceKill;
        sinceKill.start();
        // A replaced encoder shows as a new session file name, and both must appear within 2 s of
        // the kills.
        QTRY_VERIFY(rig.engine().logger(1).session().Filename != first1 && rig.engine().logger(2).session().Filename != first2);
        qInfo("new files after %lld ms", sinceKill.elapsed());
        QVERIFY(sinceKill.elapsed() < 2000);
        QTest::qWait(4000);
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(rig.engine().logger(n).state(), LoggerState::Encoding);
            rig.engine().StartStopButton(n);
        }
        const double seconds = wall.elapsed() / 1000.0;
        rig.finish();

        for (int n = 1; n <= 3; ++n) {
            const QStringList files = filesOf(rig.recordFolder(n));
            // The killed loggers each hold the interrupted file and its replacement; logger 3
            // holds just one.
            QCOMPARE(files.size(), n == 3 ? 1 : 2);
            double total = 0;
            for (const QString &f : files)
                total += decodedSeconds(f);
            qInfo("logger %d: %.2f s in %lld files of a %.2f s recording", n, total, qint64(files.size()), seconds);
            // A killed encoder takes along what it read and had not yet put into
            // its file: for the AAC wrapper up to a fragment and what it buffers,
            // more when the machine is busy.
            const double lostAtMost = n == 2 ? 1.5 : 1.0;
            // With an 8.4 s recording, logger 1's files must decode to between 7.4 s and 8.7 s in
            // total, and logger 2's to between 6.9 s and 8.7 s.
            QVERIFY2(total >= seconds - lostAtMost && total <= seconds + 0.3,
                     qPrintable(QStringLiteral("logger %1: %2 s in files of %3 s").arg(n).arg(total).arg(seconds)));
            // Each file gets its own database row; rows are written asynchronously, so the count
            // is polled.
            QTRY_COMPARE(rowsOf(n).size(), files.size());
        }
        // The killed AAC encoder's hidden unfinished copy went with it.
        QDirIterator partial(rig.recordFolder(2), {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
        QVERIFY2(!partial.hasNext(), qPrintable(partial.hasNext() ? partial.next() : QString()));
        const QStringList written = activityFileLines();
        // The activity file keeps every line, so both kills must appear there as errors with code
        // (1).
        QVERIFY(!written.filter("Encoder [1] error! kode (1)").isEmpty());
        QVERIFY(!written.filter("Encoder [2] error! kode (1)").isEmpty());
    }

    void fullRecordFolderIsRetriedAndRecordingResumesWhenThereIsRoom()
    {
        PrivatePulseServer server(2, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 2);
        const SmallFileSystem small(rig.recordFolder(1), "96k");
        AIRVAULT_REQUIRE_ROOT_STEP(small.mounted(), "mount a small file system");
        // A file that fills the folder but for a few seconds of audio.
        QFile filler(rig.recordFolder(1) + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // 64 KiB of a 96k file system leaves at most 32 KiB, less the file system's own overhead.
        filler.write(QByteArray(64 * 1024, 'x'));
        filler.close();
        QVERIFY(rig.audioFlows(1) && rig.audioFlows(2));
        rig.engine().StartStopButton(1);
        rig.engine().StartStopButton(2);

        QElapsedTimer failing;
        failing.start();
        // The wait ends at the 8-second retry notice, and exactly one 4-second notice must come
        // before it, so the retry delay grows rather than staying fixed.
        QTRY_VERIFY_WITH_TIMEOUT(rig.lines().filter("Encoder [1] dicoba lagi dalam 8 detik.").size() == 1, 40000);
        QVERIFY(rig.lines().filter("Encoder [1] dicoba lagi dalam 4 detik.").size() == 1);
        // An encoder that dies at once, again and again: fewer lines than seconds.
        QVERIFY2(rig.linesOf(1).size() <= failing.elapsed() / 1000 + 2, qPrintable(rig.linesOf(1).join('\n')));
        QCOMPARE(rig.engine().logger(2).state(), LoggerState::Encoding);
        // The pattern spans the whole line after the timestamp, so only bare error lines count;
        // two or more show repeated failures.
        QVERIFY(rig.lines().filter(QRegularExpression(R"(^.* : Encoder \[1\] error! kode \(1\)$)")).size() >= 2);
        QVERIFY(rig.lines().filter("Encoder [2] error!").isEmpty());

        // Room again: the next attempt records and keeps recording.
        QVERIFY(QFile::remove(rig.recordFolder(1) + "/filler"));
        // Once the filler is gone, the next retry must reach Encoding within 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine().logger(1).state() == LoggerState::Encoding, 20000);
        const QString file = rig.engine().logger(1).session().Filename;
        QTest::qWait(3000);
        // The same file name 3 s later shows the encoder neither failed again nor was restarted.
        QCOMPARE(rig.engine().logger(1).session().Filename, file);
        QCOMPARE(rig.engine().logger(1).state(), LoggerState::Encoding);
        rig.finish();
        QVERIFY2(decodedSeconds(file) >= 2.0, qPrintable(file));
    }

    void sourceUnloadedAndLoadedAgainGoesOnInANewFile()
    {
        PrivatePulseServer server(1, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 1);
        QVERIFY(rig.audioFlows(1));
        rig.engine().StartStopButton(1);
        QTest::qWait(2000);
        const QString first = rig.engine().logger(1).session().Filename;
        QVERIFY(server.unloadLine(1));
        QTRY_VERIFY(!rig.lines().filter("Audio Recording [1] sumber audio hilang.").isEmpty());
        // While the source is gone the logger stays in SourceLost, shows "SUMBER HILANG" and keeps
        // STOP on its button, so it still counts as recording.
        QCOMPARE(rig.engine().logger(1).state(), LoggerState::SourceLost);
        QCOMPARE(rig.status(1), QStringLiteral("SUMBER HILANG"));
        QCOMPARE(rig.button(1)->text(), QStringLiteral("STOP"));
        QTest::qWait(10000);
        QVERIFY(server.loadLine(1));
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine().logger(1).state() == LoggerState::Encoding, 8000);
        QCOMPARE(rig.status(1), QStringLiteral("AKTIF"));
        const QRegularExpression returned(R"(Audio Recording \[1\] sumber audio kembali setelah (\d+\.\d) detik\.$)");
        const QStringList returns = rig.lines().filter(returned);
        QCOMPARE(returns.size(), 1);
        const double gap = returned.match(returns.first()).captured(1).toDouble();
        // The 10 s wait bounds the reported gap from below; the upper bound of 13.5 s leaves room
        // for detection and reload delays.
        QVERIFY2(gap >= 9.5 && gap <= 13.5, qPrintable(returns.first()));
        QVERIFY(rig.engine().logger(1).session().Filename != first);
        // Two recorded seconds are awaited before STOP so the second file holds enough audio to
        // pass the 1.5 s check.
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine().logger(1).recordedSeconds() >= 2, 10000);
        rig.engine().StartStopButton(1);
        rig.finish();
        const QStringList files = filesOf(rig.recordFolder(1));
        QCOMPARE(files.size(), 2);
        QVERIFY2(decodedSeconds(files[0]) >= 1.5, qPrintable(files[0]));
        QVERIFY2(decodedSeconds(files[1]) >= 1.5, qPrintable(files[1]));
        QTRY_COMPARE(rowsOf(1).size(), 2);
    }

    void audioServerKilledAndStartedAgain()
    {
        PrivatePulseServer server(2, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 2);
        QVERIFY(rig.audioFlows(1) && rig.audioFlows(2));
        rig.engine().StartStopButton(1);
        rig.engine().StartStopButton(2);
        QTest::qWait(2000);
        QVERIFY(server.kill());
        for (int n = 1; n <= 2; ++n)
            QTRY_VERIFY(!rig.lines().filter(QStringLiteral("Audio Recording [%1] server audio terputus.").arg(n)).isEmpty());
        QTest::qWait(3000);
        QVERIFY(server.restart());
        QElapsedTimer back;
        back.start();
        // Both loggers must be encoding again within 8 s of the restart.
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine().logger(1).state() == LoggerState::Encoding
                                     && rig.engine().logger(2).state() == LoggerState::Encoding,
                                 8000);
        qInfo("both loggers record again %lld ms after the server answered", back.elapsed());
        // A fresh server's sources start late: wait for the audio, not a time.
        for (int n = 1; n <= 2; ++n)
            QTRY_VERIFY_WITH_TIMEOUT(rig.engine().logger(n).recordedSeconds() >= 2, 10000);
        rig.finish();
        for (int n = 1; n <= 2; ++n) {
            const QStringList files = filesOf(rig.recordFolder(n));
            QCOMPARE(files.size(), 2);
            // Each folder holds the file from before the kill and one after the restart; only the
            // later one is measured.
            QVERIFY2(decodedSeconds(files[1]) >= 1.5, qPrintable(files[1]));
        }
    }

    void flappingSourceAndAbsentServerGiveBoundedLines()
    {
        PrivatePulseServer server(2, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 2);
        QVERIFY(rig.audioFlows(1) && rig.audioFlows(2));
        rig.engine().StartStopButton(1);
        rig.engine().StartStopButton(2);
        // The window's thread is watched by a timer that should tick every 50 ms.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            // restart returns the milliseconds since the previous tick, so a blocked window thread
            // shows as one long gap, and only the longest is kept.
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        sinceTick.start();
        watch.start(50);
        // Each entry under /proc/self/task is one thread of this process.
        const int threadsBefore = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        const qint64 memoryBefore = residentKiB();

        QElapsedTimer flapping;
        flapping.start();
        const qsizetype linesAtStart = activityFileLines().size();
        for (int second = 0; second < 30; ++second) {
            QVERIFY(second % 2 ? server.loadLine(1) : server.unloadLine(1));
            QTest::qWait(1000);
        }
        QVERIFY(server.loadLine(1));
        const QStringList flapLines = activityFileLines().mid(linesAtStart).filter("[1]");
        // Logger 1 may write at most one line per elapsed second, about 30 for the 30 changes.
        QVERIFY2(flapLines.size() <= flapping.elapsed() / 1000, qPrintable(flapLines.join('\n')));
        QCOMPARE(rig.engine().logger(2).state(), LoggerState::Encoding);
        // Logger 2 records from another line, so the flapping must never mark it as lost.
        QVERIFY(rig.linesOf(2).filter("hilang").isEmpty());

        // The server goes for good: one line per logger, however long it stays away.
        const qsizetype linesBefore = activityFileLines().size();
        QVERIFY(server.kill());
        QTest::qWait(12000);
        const QStringList since = activityFileLines().mid(linesBefore);
        // Over 12 s without a server, each of the two loggers reports the loss exactly once, and
        // no more than 4 lines appear in total.
        QCOMPARE(since.filter("server audio terputus").size(), 2);
        QVERIFY2(since.size() <= 4, qPrintable(since.join('\n')));
        const int threadsAfter = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        // Reconnection attempts must not leave threads behind.
        QVERIFY2(threadsAfter <= threadsBefore, qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadsAfter).arg(threadsBefore)));
        // A reconnection that made a new ring (5.5 MB each) or leaked a stream would show here.
        const qint64 grown = residentKiB() - memoryBefore;
        qInfo("longest pause of the window's thread: %lld ms; memory grew by %lld KiB", longestGap, grown);
        // One extra ring for each of the two loggers would add 11 MB, more than the 8 MiB allowed.
        QVERIFY(grown < 8 * 1024);
        QVERIFY(longestGap < 1000);
    }

    void frozenDatabaseAcrossTheHourMovesNoCut()
    {
        constexpr int Loggers = 4;
        TempProgramFolder programs;
        // The encoder the program runs as "lame" passes its input through, so the files hold
        // samples that channelOfRaw later reads as raw data.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/passthrough_encoder", programs.binDir() + "lame"));
        PrivatePulseServer server(Loggers);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        for (int line = 1; line <= Loggers; ++line)
            QVERIFY(server.feed(line, QCoreApplication::applicationDirPath() + "/pcm_pattern", {"ramp"}));
        // The clock starts 10 s before ten o'clock, so the hourly cut falls inside the recording.
        OffsetClock clock(QDateTime(QDate(2026, 12, 13), QTime(9, 59, 50)));
        // Minute 0 means ten o'clock and any other minute means 9: at(59, 56) is 09:59:56 and
        // at(0, 4) is 10:00:04.
        const auto at = [](int m, int s) { return QDateTime(QDate(2026, 12, 13), QTime(m == 0 ? 10 : 9, m, s)); };
        {
            ProgramRig rig(m_db, Loggers, programs.binDir(), QStringLiteral("Monitor of Line_In_%1"));
            // Recording starts only once the recording clock has a stored time.
            QVERIFY(QTest::qWaitFor([&] { return rig.engine().clock().hasStoredTime(); }, 5000));
            for (int n = 1; n <= Loggers; ++n)
                rig.engine().StartStopButton(n);
            QVERIFY(QTest::qWaitFor([&] { return Clock::current().now() >= at(59, 56); }, 10000));
            // The database stays paused from 09:59:56 to 10:00:04, so it is frozen across the cut
            // at 10:00:00.
            QVERIFY(m_db.pause());
            QVERIFY(QTest::qWaitFor([&] { return Clock::current().now() >= at(0, 4); }, 12000));
            QVERIFY(m_db.resume());
            QTest::qWait(1500);
            for (int n = 1; n <= Loggers; ++n)
                rig.engine().StartStopButton(n);
            for (int n = 1; n <= Loggers; ++n)
                QTRY_COMPARE(rowsOf(n).size(), 2);
            rig.finish();
            for (int n = 1; n <= Loggers; ++n) {
                const QStringList files = filesOf(rig.recordFolder(n));
                QCOMPARE(files.size(), 2);
                // Even with the database frozen, the second file must start exactly at 10:00:00
                // and carry that name and row.
                QVERIFY2(files[1].endsWith(QStringLiteral("/%1_10-00-00.mp3").arg(n)), qPrintable(files[1]));
                QCOMPARE(rowsOf(n).at(1), QStringLiteral("10:00:00 2026-12-13/%1_10-00-00.mp3").arg(n));
                const QByteArray joined = joinedContents(files);
                QVERIFY(!joined.isEmpty());
                // Channel 0 of the two-channel raw data is taken across both files, and a ramp
                // with no breaks shows the cut lost and repeated nothing.
                QCOMPARE(AudioProbe::rampBreaks(AudioProbe::channelOfRaw(joined, 2, 0)), 0);
            }
        }
    }

    void stopOnEveryLoggerInARowEndsEachFileAtItsClick()
    {
        constexpr int Loggers = 4;
        PrivatePulseServer server(Loggers, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, Loggers);
        for (int n = 1; n <= Loggers; ++n)
            QVERIFY(rig.audioFlows(n));
        QElapsedTimer timer;
        timer.start();
        // Each logger's click times are kept at index n - 1, measured on one shared timer.
        std::array<qint64, Loggers> started{};
        std::array<qint64, Loggers> stopped{};
        for (int n = 1; n <= Loggers; ++n) {
            // Real mouse clicks go through the window, one logger right after another.
            QTest::mouseClick(rig.button(n), Qt::LeftButton);
            started[n - 1] = timer.elapsed();
        }
        QTest::qWait(4000);
        for (int n = 1; n <= Loggers; ++n) {
            stopped[n - 1] = timer.elapsed();
            QTest::mouseClick(rig.button(n), Qt::LeftButton);
            // The button must read START as soon as its click returns, before the next logger is
            // stopped.
            QCOMPARE(rig.button(n)->text(), QStringLiteral("START"));
        }
        rig.finish();
        for (int n = 1; n <= Loggers; ++n) {
            const QStringList files = filesOf(rig.recordFolder(n));
            QCOMPARE(files.size(), 1);
            const double clicked = (stopped[n - 1] - started[n - 1]) / 1000.0;
            const double length = decodedSeconds(files[0]);
            // Each file matches its own clicks: started at 120 ms and stopped at 4180 ms gives
            // 4.06 s, so the file must decode to between 3.76 s and 4.36 s.
            QVERIFY2(std::abs(length - clicked) <= 0.3,
                     qPrintable(QStringLiteral("logger %1: file of %2 s, clicks %3 s apart").arg(n).arg(length).arg(clicked)));
        }
    }

    void ringOverrunIsReportedWithTheSecondsLost()
    {
        // Away from an hour: a cut while the encoder is stopped would end its
        // file before the loss is told.
        OffsetClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 20, 0)));
        // A line delivered at the latency the capture asks, as a sound card
        // does: a tone source's bursts would run ahead of the wall clock.
        PrivatePulseServer server(1);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.playSine(1, 440));
        ProgramRig rig(m_db, 1, QStringLiteral(AIRVAULT_BIN_DIR), QStringLiteral("Monitor of Line_In_%1"));
        QVERIFY(rig.audioFlows(1));
        QElapsedTimer wall;
        rig.engine().StartStopButton(1);
        wall.start();
        QTest::qWait(2000);
        // The encoder is found by the file it writes; SIGSTOP freezes it without ending it.
        const pid_t pid = pidOf(rig.engine().logger(1).session().Filename);
        QVERIFY(pid > 0);
        // The encoder stops reading for longer than the ring (30 s) and its
        // pipe (5.5 s) hold.
        ::kill(pid, SIGSTOP);
        // 40 s is longer than the ring and the pipe together can hold, 30 + 5.5 s.
        QTest::qWait(1000 * (30 + 10));
        ::kill(pid, SIGCONT);
        // The loss is reported in one line with one decimal of lost seconds, which the pattern
        // captures.
        const QRegularExpression lossLine(R"(Encoder \[1\] tertinggal, (\d+\.\d) detik audio hilang\.$)");
        QTRY_VERIFY_WITH_TIMEOUT(!rig.lines().filter(lossLine).isEmpty(), 10000);
        rig.engine().StartStopButton(1);
        const double seconds = wall.elapsed() / 1000.0;
        const QString file = rig.engine().logger(1).session().Filename;
        const QStringList lossLines = rig.lines().filter(lossLine);
        // Exactly one loss line must appear for the one stall.
        QCOMPARE(lossLines.size(), 1);
        const double lost = lossLine.match(lossLines.first()).captured(1).toDouble();
        rig.finish();
        const double kept = decodedSeconds(file);
        // What the file holds and what the line says was lost make up the
        // recording, give or take the tone source's own lag on a busy machine.
        QVERIFY2(std::abs(kept + lost - seconds) <= 1.5,
                 qPrintable(QStringLiteral("%1 s kept + %2 s lost of %3 s").arg(kept).arg(lost).arg(seconds)));
        // 40 s stalled, less the 30 s ring and the 5.5 s pipe, leaves about 4.5 s lost, so at
        // least 3 s must be reported.
        QVERIFY(lost >= 3.0);
    }
};

QTEST_MAIN(TestResilienceReal)
#include "tst_resiliencereal.moc"
