// Loudness measured on what real loggers record: a private PulseAudio server
// fed EBU Tech 3341's stationary cases, lame writing the files.
#include "platform/Clock.h"
#include "platform/PulseAudioBackend.h"
#include "recording/LedgerLine.h"
#include "recording/LedgerWriter.h"
#include "recording/LoggerEngine.h"
#include "recording/LoudnessLine.h"
#include "recording/RecordingClock.h"
#include "support/LoggerSetup.h"
#include "support/OffsetClock.h"
#include "support/PrivatePulseServer.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Peak amplitude of a sine at `dbfs`.
double amplitude(double dbfs)
{
    // Peak amplitude is 10^(dBFS/20); for example, -23 dBFS gives 10^-1.15, about 0.0708, and 0
    // dBFS gives 1.0.
    return std::pow(10.0, dbfs / 20);
}

// Reads the whole file and splits it on newlines, so a line missing its newline is still returned;
// a file that cannot be opened yields an empty list, and the callers' loops then run zero times.
QList<QByteArray> linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    // Drops the empty piece after the trailing newline and any blank lines, so each entry is one
    // JSON record.
    lines.removeAll(QByteArray());
    return lines;
}

// The minutes [first sample, first sample + span) touches.
QList<QDateTime> minutesOf(const LedgerLine &close)
{
    const QDateTime first = close.firstSample;
    // The span's end is exclusive, hence the minus 1 ms: a file from 10:20:40 lasting 40000 ms
    // ends at 10:21:19.999 and touches 10:20 and 10:21, while one ending exactly on 10:22:00 does
    // not count 10:22.
    const QDateTime last = first.addMSecs(close.spanMs() - 1);
    QList<QDateTime> minutes;
    // Starts at the first sample's minute with seconds and milliseconds dropped, then steps a
    // minute at a time while the minute still begins at or before the last millisecond.
    for (QDateTime m(first.date(), QTime(first.time().hour(), first.time().minute()), first.timeZone()); m <= last;
         m = m.addSecs(60))
        minutes.append(m);
    return minutes;
}

bool clockReaches(const QTime &time)
{
    // Polls Clock::current() for up to 30 s until it reaches the given time on the test day;
    // returns false on timeout, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([&] { return Clock::current().now() >= QDateTime(QDate(2026, 12, 13), time); }, 30000);
}

} // namespace

// One private sound server with three sources serves every test function; initTestCase starts it
// and feeds each source, and the loggers record from the sources' monitors.
class TestLoudnessReal : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivatePulseServer> m_server;
    // Holds the generated WAV files, which the third feed keeps reading while the tests run.
    QTemporaryDir m_sounds;

private slots:
    void initTestCase()
    {
        QVERIFY(m_sounds.isValid());
        m_server = std::make_unique<PrivatePulseServer>(3);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        // Source 1 carries a steady 1000 Hz sine at -23 dBFS, the level the test expects as -23
        // LUFS; source 2 carries the same tone 10 dB lower.
        QVERIFY(m_server->feed(1, "sox", PrivatePulseServer::sineArguments(1000, amplitude(-23), 1000, amplitude(-23))));
        QVERIFY(m_server->feed(2, "sox", PrivatePulseServer::sineArguments(1000, amplitude(-33), 1000, amplitude(-33))));
        // Tech 3341's gating case, 30 s at -23 dBFS then 10 s at -36, over and over.
        const QString sequence = m_sounds.filePath("sequence.wav");
        // Shared sox options: no dither, no input file, 48000 Hz, two channels, 16-bit signed
        // samples, so both pieces join without conversion.
        const QStringList raw{"-D", "-n", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed"};
        QCOMPARE(QProcess::execute("sox", raw + QStringList{m_sounds.filePath("loud.wav"), "synth", "30", "sine", "1000",
                                                            "vol", QString::number(amplitude(-23))}),
                 0);
        QCOMPARE(QProcess::execute("sox", raw + QStringList{m_sounds.filePath("quiet.wav"), "synth", "10", "sine", "1000",
                                                            "vol", QString::number(amplitude(-36))}),
                 0);
        // sox concatenates its inputs, so the result is one 40 s period: 30 s loud and then 10 s
        // quiet.
        QCOMPARE(QProcess::execute("sox", {m_sounds.filePath("loud.wav"), m_sounds.filePath("quiet.wav"), sequence}), 0);
        // Streams the period as raw samples and repeats it 1000 times, about eleven hours, so the
        // source never runs dry during a test.
        QVERIFY(m_server->feed(3, "sox", {"-D", sequence, "-t", "raw", "-", "repeat", "1000"}));
    }

    // Runs before the members' destructors, so the server and its sox feeds stop while the sound
    // folder still exists.
    void cleanupTestCase() { m_server.reset(); }

    // Each logger's file, one period of the gating sequence long, has the
    // case's loudness in its close line, and a line for every minute it
    // touched; the clock starts 20 s before a minute so each file touches two.
    void stationaryCases()
    {
        // 10:20:40 is 20 s before 10:21, so a 40 s recording touches the minutes 10:20 and 10:21.
        OffsetClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 20, 40))};
        TempProgramFolder folder;
        TAppSettings settings;
        RecordingEventLog events;
        auto backend = std::make_unique<PulseAudioBackend>(QStringLiteral(AIRVAULT_BIN_DIR));
        auto engine = std::make_unique<LoggerEngine>(*backend, settings, events);
        events.attach(*engine);
        // Logger n records the monitor of input n into a folder of its own.
        for (int n = 1; n <= 3; ++n)
            setUpLogger(settings, n, QStringLiteral("Monitor of Line_In_%1").arg(n),
                        folder.root() + QStringLiteral("logger%1").arg(n));
        engine->InitAllDevices();
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(engine->StartCapture(n));
            // Waits until the source delivers a level above zero, so the recording does not start
            // on silence that would pull the measured loudness down.
            QVERIFY(QTest::qWaitFor(
                [&] { return backend->channelGetLevel(engine->logger(n).session().RecordHandle) > 0; }, 10000));
        }
        // The first press starts recording; the press at the end of the loop stops it.
        for (int n = 1; n <= 3; ++n)
            engine->StartStopButton(n);
        // The once-a-second supervision writes the minutes as they end.
        QElapsedTimer timer;
        timer.start();
        // Runs for 40 s, one period of the gating sequence, and calls Supervise on every logger
        // once a second by hand.
        while (timer.elapsed() < 40000) {
            QTest::qWait(1000);
            for (int n = 1; n <= 3; ++n)
                engine->logger(n).Supervise();
        }
        QStringList files;
        for (int n = 1; n <= 3; ++n) {
            // The file name is read while the logger is still recording, before the press that
            // stops it.
            files.append(engine->logger(n).session().Filename);
            engine->StartStopButton(n);
        }
        // Engine and backend are torn down before the files are read, so every encoder has
        // finished its file and ledger.
        engine->StopAllLoggers();
        engine.reset();
        backend.reset();

        // Logger 3 also expects -23: gating is meant to leave the -36 dBFS stretch out of the
        // integrated loudness.
        const double expected[] = {-23.0, -33.0, -23.0};
        for (int n = 1; n <= 3; ++n) {
            const QString dateFolder = QFileInfo(files.at(n - 1)).path();
            const QString name = QStringLiteral("2026-12-13/") + QFileInfo(files.at(n - 1)).fileName();
            std::optional<LedgerLine> close;
            // Reads every ledger line; when there are several Close lines, the last one wins.
            for (const QByteArray &json : linesOf(LedgerWriter::pathFor(dateFolder, QDate(2026, 12, 13))))
                if (const auto line = LedgerLine::fromJson(json); line && line->event == LedgerLine::Event::Close)
                    close = line;
            QVERIFY(close);
            QCOMPARE(close->file, name);
            QVERIFY2(close->loudnessMeasured && close->loudness, qPrintable(QString::number(n)));
            QVERIFY2(std::abs(*close->loudness - expected[n - 1]) <= 0.1,
                     qPrintable(QStringLiteral("logger %1: %2 LUFS").arg(n).arg(*close->loudness)));
            QVERIFY(close->peak && close->loudnessRange);
            // The gated sequence peaks at its loud part, so loggers 1 and 3 expect -23 and logger
            // 2 expects -33.
            QVERIFY(std::abs(*close->peak - (n == 2 ? -33.0 : -23.0)) <= 0.1);

            // A line for each minute the file touched, in order, none twice.
            const QList<QDateTime> expectedMinutes = minutesOf(*close);
            // Checks the helper itself: with the 20 s lead, the file must span exactly two
            // minutes.
            QCOMPARE(expectedMinutes.size(), 2);
            QList<QDateTime> minutes;
            for (const QByteArray &json : linesOf(dateFolder + "/" + LoudnessLine::fileName(QDate(2026, 12, 13)))) {
                const std::optional<LoudnessLine> line = LoudnessLine::fromJson(json);
                QVERIFY(line);
                QCOMPARE(line->logger, n);
                QCOMPARE(line->file, name);
                QVERIFY(!line->truePeakMeasured);
                minutes.append(line->minute);
                // Only logger 1 checks the per-minute value, because its steady tone makes every
                // minute -23; logger 3's minutes hold different shares of loud and quiet audio.
                if (n == 1 && line->integrated)
                    QVERIFY2(std::abs(*line->integrated + 23) <= 0.1, json.constData());
            }
            // Comparing the exact list checks order, completeness and that no minute appears
            // twice.
            QCOMPARE(minutes, expectedMinutes);
        }
    }

    // The hourly cut, then a STOP and a START within 11:00: each file has a
    // line for each minute it touched, the split minute one in each file,
    // none lost or counted twice. The engine's own clock cuts the hour and
    // writes the minutes once a second.
    void cutAndStopLoseNoMinute()
    {
        // 10 s before 11:00, so the first file is cut by the hourly rotation.
        OffsetClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 59, 50))};
        TempProgramFolder folder;
        TAppSettings settings;
        RecordingEventLog events;
        auto backend = std::make_unique<PulseAudioBackend>(QStringLiteral(AIRVAULT_BIN_DIR));
        auto engine = std::make_unique<LoggerEngine>(*backend, settings, events);
        events.attach(*engine);
        setUpLogger(settings, 1, QStringLiteral("Monitor of Line_In_1"), folder.root() + QStringLiteral("logger1"));
        engine->InitAllDevices();
        QVERIFY(engine->StartCapture(1));
        // Waits until the engine's clock has taken its first time, so later ticks have a time to
        // compare with and the hour change is seen.
        QVERIFY(QTest::qWaitFor([&] { return engine->clock().hasStoredTime(); }, 5000));
        engine->StartStopButton(1);
        // First file 10:59:50 to 11:00:00 (cut), second 11:00:00 to about 11:00:05 (STOP), third
        // about 11:00:07 to 11:00:15 (STOP).
        QVERIFY(clockReaches(QTime(11, 0, 5)));
        engine->StartStopButton(1);
        QVERIFY(clockReaches(QTime(11, 0, 7)));
        engine->StartStopButton(1);
        QVERIFY(clockReaches(QTime(11, 0, 15)));
        engine->StartStopButton(1);
        engine->StopAllLoggers();
        engine.reset();
        backend.reset();

        const QString dateFolder = folder.root() + QStringLiteral("logger1/2026-12-13");
        QList<LedgerLine> closes;
        for (const QByteArray &json : linesOf(LedgerWriter::pathFor(dateFolder, QDate(2026, 12, 13))))
            if (const auto line = LedgerLine::fromJson(json); line && line->event == LedgerLine::Event::Close)
                closes.append(*line);
        QCOMPARE(closes.size(), 3);
        // The first close is the hourly cut, not a STOP.
        QCOMPARE(closes[0].ended, LedgerLine::Ended::Hour);
        QMap<QString, QList<QDateTime>> lines;
        for (const QByteArray &json : linesOf(dateFolder + "/" + LoudnessLine::fileName(QDate(2026, 12, 13)))) {
            const std::optional<LoudnessLine> line = LoudnessLine::fromJson(json);
            QVERIFY(line);
            lines[line->file].append(line->minute);
        }
        // Each of the three files has its own loudness lines, keyed by file name.
        QCOMPARE(lines.size(), 3);
        for (const LedgerLine &close : closes)
            QCOMPARE(lines.value(close.file), minutesOf(close));
        const QDateTime eleven(QDate(2026, 12, 13), QTime(11, 0));
        // The cut file ends exactly at 11:00:00, so its last millisecond is 10:59:59.999 and it
        // touches only 10:59.
        QCOMPARE(minutesOf(closes[0]), QList<QDateTime>{eleven.addSecs(-60)});
        // Both later files lie wholly inside 11:00, so the split minute is counted once in each of
        // them.
        QCOMPARE(minutesOf(closes[1]), QList<QDateTime>{eleven});
        QCOMPARE(minutesOf(closes[2]), QList<QDateTime>{eleven});
    }
};

QTEST_MAIN(TestLoudnessReal)
#include "tst_loudnessreal.moc"
