// The ledger as the loggers keep it, over the backend in memory: what a file's
// lines say, how each way of ending names itself, what the rows are told, and
// what start-up makes of a ledger a crash left open.
#include "recording/LedgerKeeper.h"
#include "recording/LedgerReader.h"
#include "recording/LedgerWriter.h"
#include "recording/LoudnessLine.h"
#include "recording/LoudnessTap.h"
#include "support/EngineRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

// Every test records on this one day, so its date folder is "2026-12-13" and both ledgerOf and the
// tests build paths from it.
const QDate Day(2026, 12, 13);

// Builds the date folder as the record folder plus a yyyy-MM-dd name, asks LedgerWriter::pathFor
// where that day's ledger sits, and keeps only the parsed lines of the reader's result, in file
// order.
QList<LedgerLine> ledgerOf(const QString &recordFolder, const QDate &day = Day)
{
    return LedgerReader::read(LedgerWriter::pathFor(recordFolder + '/' + day.toString("yyyy-MM-dd"), day)).lines;
}

// Timing checks work in epoch milliseconds, so that a file's length, frames * 1000 / rate, can be
// added to a start and compared as plain integers.
qint64 msOf(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

} // namespace

class TestLedgerKeeper : public QObject
{
    Q_OBJECT

private slots:
    // Rounding to the nearest second: 66149 frames at 44100 Hz is 1.49998 s and gives 1, while
    // 66150 is exactly 1.5 s and gives 2; a rate of 0 is expected to give 0 rather than a division
    // by zero.
    void secondsAreRoundedToTheNearest_data()
    {
        QTest::addColumn<quint64>("frames");
        QTest::addColumn<int>("rate");
        QTest::addColumn<uint>("seconds");
        QTest::newRow("36.0 s") << quint64(36 * 48000) << 48000 << 36u;
        QTest::newRow("just under half") << quint64(44100 + 22049) << 44100 << 1u;
        QTest::newRow("half rounds up") << quint64(44100 + 22050) << 44100 << 2u;
        QTest::newRow("nothing") << quint64(0) << 48000 << 0u;
        QTest::newRow("no rate") << quint64(1000) << 0 << 0u;
    }
    void secondsAreRoundedToTheNearest()
    {
        QFETCH(quint64, frames);
        QFETCH(int, rate);
        QFETCH(uint, seconds);
        QCOMPARE(LedgerKeeper::seconds(frames, rate), seconds);
    }

    // Four ledger lines are expected, one open and one close per file, in that order, because the
    // hour cut closes the first file before the second is opened.
    void hourAndStopCloseEachFileWithWhatWasFedToIt()
    {
        EngineRig r(QDateTime(Day, QTime(13, 59, 50)));
        QVERIFY(r.engine.StartCapture(1));
        r.warmUp();
        r.engine.StartStopButton(1);
        const QDateTime started = r.clock.now();
        r.runSeconds(12.4);
        r.engine.StartStopButton(1);

        const QList<LedgerLine> lines = ledgerOf(r.settings.station(1).RecordFolder);
        QCOMPARE(lines.size(), 4);
        const LedgerLine &open1 = lines[0];
        const LedgerLine &close1 = lines[1];
        const LedgerLine &open2 = lines[2];
        const LedgerLine &close2 = lines[3];
        QCOMPARE(open1.event, LedgerLine::Event::Open);
        QCOMPARE(open1.file, QStringLiteral("2026-12-13/1_13-59-50.mp3"));
        QCOMPARE(open1.rate, 48000);
        QCOMPARE(open1.channels, 2);
        // The encoder command is recorded in the open line; the 48000 Hz rate appears in it as "-s
        // 48".
        QVERIFY(open1.command.startsWith("lame -r -s 48 "));
        QCOMPARE(open1.firstSample, started);
        QCOMPARE(close1.event, LedgerLine::Event::Close);
        QCOMPARE(close1.file, open1.file);
        QCOMPARE(close1.ended, LedgerLine::Ended::Hour);
        QCOMPARE(open2.file, QStringLiteral("2026-12-13/1_14-00-00.mp3"));
        QCOMPARE(close2.ended, LedgerLine::Ended::Stop);
        // The next file's first sample follows the previous one's frames.
        QVERIFY(std::abs(msOf(open2.firstSample) - (msOf(close1.firstSample) + close1.frames * 1000 / close1.rate)) <= 1);
        // The second file's end must land exactly on the rig's clock, with no tolerance: stopping
        // closes the file with every frame fed up to that moment.
        QCOMPARE(msOf(open2.firstSample) + close2.frames * 1000 / 48000, msOf(r.clock.now()));

        // Each row's last duration is its file's frames in whole seconds.
        QMap<QString, std::uint32_t> rowSeconds;
        QMap<QString, QDateTime> rowStart;
        // Assigning into the maps overwrites earlier values, so a file with several rows keeps
        // only its last Duration and Start_At.
        for (const TAudioRecordSession &row : r.events.rows) {
            rowSeconds[row.FilenameDB] = row.Duration;
            rowStart[row.FilenameDB] = row.Start_At;
        }
        // Row durations are compared through LedgerKeeper::seconds itself, so rows and ledger must
        // agree on the same rounding of frames.
        QCOMPARE(rowSeconds.value(close1.file), LedgerKeeper::seconds(quint64(close1.frames), 48000));
        QCOMPARE(rowSeconds.value(close2.file), LedgerKeeper::seconds(quint64(close2.frames), 48000));
        // Row starts are checked only to the second: the second file's row says 14:00:00, the hour
        // it was cut at.
        QCOMPARE(rowStart.value(close2.file).toString("HH:mm:ss"), QStringLiteral("14:00:00"));
    }

    // What the encoder is fed is measured: each minute goes to the day's
    // loudness log as it ends (the first hour's last minute with its file,
    // at the cut), and each close line carries its file's figures; a file
    // recorded with loudness off has neither, a silent one has nulls.
    void loudnessGoesBesideTheLedger()
    {
        // Two loggers start: logger 2 is switched on while loudness is off, and logger 1 after the
        // default settings are restored, so only logger 1's encoder gets a tap (checked below).
        EngineRig r(QDateTime(Day, QTime(13, 58, 40)));
        QVERIFY(r.engine.StartCapture(1));
        QVERIFY(r.engine.StartCapture(2));
        r.warmUp();
        LoudnessSettings off;
        off.Enabled = false;
        r.engine.ledger().setLoudnessSettings(off);
        r.engine.StartStopButton(2);
        r.engine.ledger().setLoudnessSettings(LoudnessSettings());
        r.engine.StartStopButton(1);
        // 100 ms of stereo 1 kHz sine at 48000 Hz, 4800 frames interleaved; its amplitude is
        // 10^(-23/20) of full scale, about 2317, so its sample peak is -23 dB, which the close
        // lines must report.
        std::vector<std::int16_t> tone(4800 * 2);
        for (std::size_t i = 0; i < 4800; ++i)
            tone[2 * i] = tone[2 * i + 1] = std::int16_t(std::lround(32767 * std::pow(10.0, -23.0 / 20)
                                                                     * std::sin(2 * std::numbers::pi * 1000 * double(i) / 48000)));
        QVERIFY(!r.backend.taps.contains(r.engine.logger(2).session().EncodeHandle));
        // 100 ms blocks up to where the clock's next tick takes it, the
        // first file's only up to the hour; 90 s in all.
        const QString logPath = r.settings.station(1).RecordFolder + "/2026-12-13/" + LoudnessLine::fileName(Day);
        // Audio for the first file is only fed up to 14:00, so nothing after the hour can land in
        // it.
        const qint64 hourMs = QDateTime(Day, QTime(14, 0)).toMSecsSinceEpoch();
        // Feeding starts on a 100 ms boundary (asserted next), so block edges fall exactly on
        // minute edges.
        qint64 shownMs = r.clock.now().toMSecsSinceEpoch();
        QCOMPARE(shownMs % 100, 0);
        const qint64 endMs = shownMs + 90000;
        QStringList files;
        bool checkedEarly = false;
        while (shownMs < endMs) {
            // The handle is read again on every pass because the cut gives the session a new
            // encoder; each file name is collected once, in the order it appears.
            const AudioBackend::Handle handle = r.engine.logger(1).session().EncodeHandle;
            if (!files.contains(r.engine.logger(1).session().FilenameDB))
                files.append(r.engine.logger(1).session().FilenameDB);
            // Blocks are fed up to where the coming tick moves the clock, keeping fed audio in
            // step with the rig's time; block timestamps are in microseconds.
            const qint64 nextMs = r.clock.now().toMSecsSinceEpoch() + EngineRig::TickMs;
            const std::shared_ptr<PcmTap> tap = r.backend.taps.value(handle);
            QVERIFY(tap);
            // While only one file has been seen, the hour caps the feeding even if the tick passes
            // it.
            for (; shownMs + 100 <= (files.size() == 1 ? std::min(nextMs, hourMs) : nextMs); shownMs += 100)
                tap->take(tone.data(), 4800, shownMs * 1000);
            r.tick();
            // At 13:59:03 only the 13:58 minute has ended, so the loudness log must hold exactly
            // one line.
            if (!checkedEarly && r.clock.now() >= QDateTime(Day, QTime(13, 59, 3))) {
                // 13:58 ended three seconds ago; 13:59 goes on.
                QFile log(logPath);
                QVERIFY(log.open(QIODevice::ReadOnly));
                QCOMPARE(log.readAll().count('\n'), 1);
                checkedEarly = true;
            }
        }
        // Guards against the early check never having run because the clock skipped past its
        // moment.
        QVERIFY(checkedEarly);
        r.engine.StartStopButton(1);
        r.engine.StartStopButton(2);
        QCOMPARE(files.size(), 2);

        QList<LoudnessLine> lines;
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Each non-empty log line is parsed; dereferencing the result assumes every written line
        // parses.
        for (const QByteArray &json : log.readAll().split('\n'))
            if (!json.isEmpty())
                lines.append(*LoudnessLine::fromJson(json));
        // [file, minute]: 13:58 and 13:59 in the first, 14:00 in the second.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].file, files[0]);
        QCOMPARE(lines[0].minute, QDateTime(Day, QTime(13, 58)));
        QCOMPARE(lines[1].file, files[0]);
        QCOMPARE(lines[1].minute, QDateTime(Day, QTime(13, 59)));
        QCOMPARE(lines[2].file, files[1]);
        QCOMPARE(lines[2].minute, QDateTime(Day, QTime(14, 0)));
        for (const LoudnessLine &line : lines) {
            QCOMPARE(line.logger, 1);
            // Each minute carried the same tone, so each one's integrated loudness must be within
            // 0.1 of -23.
            QVERIFY(line.integrated && std::abs(*line.integrated + 23) <= 0.1);
        }
        int closes = 0;
        for (const LedgerLine &line : ledgerOf(r.settings.station(1).RecordFolder)) {
            if (line.event != LedgerLine::Event::Close)
                continue;
            ++closes;
            // Every close line of logger 1 carries loudness, peak and loudness range, since its
            // encoder was measured throughout.
            QVERIFY(line.loudnessMeasured && line.loudness && line.peak && line.loudnessRange);
            QVERIFY(std::abs(*line.loudness + 23) <= 0.1);
            QVERIFY(std::abs(*line.peak + 23) <= 0.1);
        }
        QCOMPARE(closes, 2);
        // Logger 2 began with loudness off, and its file after the cut was
        // measured but heard nothing: a silent file.
        QList<LedgerLine> closes2;
        for (const LedgerLine &line : ledgerOf(r.settings.station(2).RecordFolder))
            if (line.event == LedgerLine::Event::Close)
                closes2.append(line);
        QCOMPARE(closes2.size(), 2);
        // With loudness off the close line has no loudness field at all in its JSON, while a
        // measured silent file writes explicit nulls.
        QVERIFY(!closes2[0].loudnessMeasured && !closes2[0].toJson().contains("loudness"));
        QVERIFY(closes2[1].loudnessMeasured && !closes2[1].loudness && !closes2[1].peak);
        QVERIFY(closes2[1].toJson().contains("\"loudness\":null"));
        // Logger 2 never produced a minute line, so no loudness log exists in its folder.
        QVERIFY(!QFile::exists(r.settings.station(2).RecordFolder + "/2026-12-13/" + LoudnessLine::fileName(Day)));
    }

    // Three endings are provoked in turn, an encoder killed, the source channel lost, and finally
    // StopAllLoggers, and the close lines must name them in that same order.
    void eachWayOfEndingIsNamed()
    {
        EngineRig r(QDateTime(Day, QTime(9, 0)));
        QVERIFY(r.engine.StartCapture(1));
        r.warmUp();
        r.engine.StartStopButton(1);
        r.runSeconds(2);
        r.backend.killEncoder(r.engine.logger(1).session().EncodeHandle);
        r.deliverReports();
        r.runSeconds(2);
        r.backend.loseChannel(r.engine.logger(1).session().RecordHandle);
        r.runSeconds(2);
        r.backend.restoreChannel(r.engine.logger(1).session().RecordHandle, 2000);
        r.runSeconds(2);
        r.engine.StopAllLoggers();

        QList<LedgerLine::Ended> endings;
        for (const LedgerLine &line : ledgerOf(r.settings.station(1).RecordFolder))
            if (line.event == LedgerLine::Event::Close)
                endings.append(line.ended);
        const QList<LedgerLine::Ended> expected{LedgerLine::Ended::EncoderDied, LedgerLine::Ended::SourceLost,
                                                LedgerLine::Ended::Shutdown};
        QCOMPARE(endings, expected);
    }

    // With a folder at the ledger's path every append fails, yet the logger must still be encoding
    // after three seconds.
    void unwritableLedgerIsReportedOncePerFileAndRecordingGoesOn()
    {
        EngineRig r(QDateTime(Day, QTime(9, 0)));
        const QString dateFolder = r.settings.station(1).RecordFolder + "/2026-12-13";
        // A folder where the ledger should be: no write to it can succeed, even as root.
        QVERIFY(QDir().mkpath(LedgerWriter::pathFor(dateFolder, Day)));
        QVERIFY(r.engine.StartCapture(1));
        r.warmUp();
        r.engine.StartStopButton(1);
        r.runSeconds(3);
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Encoding);
        r.engine.StartStopButton(1);
        // The failure is logged once for the file, not once per failed line, and its database
        // duration event still appears exactly once.
        QCOMPARE(r.events.logLines.filter(QRegularExpression(R"(^Logger \[1\]: Catatan rekaman 2026-12-13/1_09-00-00\.mp3 tidak dapat ditulis)")).size(), 1);
        QCOMPARE(r.events.events.filter("db duration 1").size(), 1);
    }

    // A loudness log that cannot be written is told once for as long as it
    // fails, however many files come and go meanwhile, and again after a
    // write to it succeeded.
    void unwritableLoudnessLogIsToldOncePerOutage()
    {
        EngineRig r(QDateTime(Day, QTime(9, 0)));
        const QString logPath = r.settings.station(1).RecordFolder + "/2026-12-13/" + LoudnessLine::fileName(Day);
        QVERIFY(QDir().mkpath(logPath)); // a folder in its place: no write succeeds, even as root
        QVERIFY(r.engine.StartCapture(1));
        r.warmUp();
        // A constant-value block of 100 ms; ten of them give each file one second of audio,
        // timestamps stepping 100000 microseconds.
        const std::vector<std::int16_t> tone(4800 * 2, 3000);
        const auto recordAFile = [&] {
            r.engine.StartStopButton(1);
            const std::shared_ptr<PcmTap> tap = r.backend.taps.value(r.engine.logger(1).session().EncodeHandle);
            QVERIFY(tap);
            for (int block = 0; block < 10; ++block)
                tap->take(tone.data(), 4800, r.clock.now().toMSecsSinceEpoch() * 1000 + block * 100000);
            r.runSeconds(1.1);
            r.engine.StartStopButton(1);
            r.runSeconds(1.1);
        };
        // QTRY_ polls, so the count of "log loudness" lines may settle some time after the files
        // are recorded.
        const auto told = [&r] { return r.events.logLines.filter(QStringLiteral("log loudness")).size(); };
        // Three files during one outage must produce a single report.
        for (int file = 0; file < 3; ++file)
            recordAFile();
        QTRY_COMPARE(told(), 1);
        // Removing the folder lets the next file's minutes be written; the log becoming a regular
        // file shows a write succeeded and ends the outage.
        QVERIFY(QDir(logPath).removeRecursively());
        recordAFile();
        QTRY_VERIFY(QFileInfo(logPath).isFile());
        // A second outage begins, so two more files must raise the count to exactly 2.
        QVERIFY(QFile::remove(logPath) && QDir().mkpath(logPath));
        recordAFile();
        recordAFile();
        QTRY_COMPARE(told(), 2);
    }

    void crashLeftOpenFilesAreClosedFromTheFileAndTheirRowsWritten()
    {
        EngineRig r(QDateTime(Day, QTime(11, 0)));
        const QString folder = r.settings.station(1).RecordFolder + "/2026-12-13";
        QVERIFY(QDir().mkpath(folder));
        // Two seconds of silence as lame would have left them.
        const QString raw = folder + "/pcm.raw";
        {
            QFile pcm(raw);
            QVERIFY(pcm.open(QIODevice::WriteOnly));
            // Two seconds of stereo 16-bit silence: 2 s × 48000 frames × 2 channels × 2 bytes.
            pcm.write(QByteArray(2 * 48000 * 2 * 2, '\0'));
        }
        QCOMPARE(QProcess::execute("lame", {"-r", "-s", "48", "--quiet", raw, folder + "/1_09-00-00.mp3"}), 0);
        QFile::remove(raw);
        LedgerLine open;
        open.logger = 1;
        open.file = "2026-12-13/1_09-00-00.mp3";
        open.encoder = "MP3 (LAME)";
        open.rate = 48000;
        open.channels = 2;
        // The first sample is 12 ms past nine; the row written later is expected to start at
        // 09:00:00, to the second.
        open.firstSample = QDateTime(Day, QTime(9, 0, 0, 12));
        // An open line for a file that is never created, to see how a vanished file is handled.
        LedgerLine gone = open;
        gone.file = "2026-12-13/1_10-00-00.mp3";
        LedgerWriter writer;
        // append answers false when the line was written, hence the negation.
        QVERIFY(!writer.append(folder, Day, open));
        QVERIFY(!writer.append(folder, Day, gone));

        // recover only writes close lines; no database rows appear until reconcile runs.
        r.engine.ledger().recover(1, r.settings.station(1).RecordFolder, 0, Day);
        r.engine.ledger().recover(2, r.settings.station(2).RecordFolder, 0, Day); // nothing there
        QCOMPARE(r.events.rows.size(), 0);
        r.engine.ledger().reconcile(1, r.settings.station(1).RecordFolder, 0, Day);

        const QList<LedgerLine> lines = ledgerOf(r.settings.station(1).RecordFolder);
        // Two opens followed by two closes: the recovered close of the real file, 96000 frames
        // with a 64-character hex SHA-256, then a close of the missing file with 0 frames.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[2].ended, LedgerLine::Ended::Recovered);
        QCOMPARE(lines[2].frames, 2 * 48000);
        QCOMPARE(lines[2].firstSample, open.firstSample);
        QCOMPARE(lines[2].sha256.size(), 64);
        QCOMPARE(lines[3].frames, 0);
        // The file that is gone gets no row: 0 s would claim a recording.
        QCOMPARE(r.events.rows.size(), 1);
        QCOMPARE(r.events.events.filter("db recovered").size(), 1);
        QCOMPARE(r.events.rows[0].Start_At, QDateTime(Day, QTime(9, 0)));
        QCOMPARE(r.events.rows[0].Duration, 2u);
        QCOMPARE(r.events.rows[0].EncoderName, QStringLiteral("MP3 (LAME)"));
        QVERIFY(r.events.logLines.contains("Rekaman [1] 2026-12-13/1_09-00-00.mp3 ditutup setelah program terhenti, panjang 2 detik."));
        QVERIFY(!r.events.logLines.filter(QRegularExpression(R"(^Logger \[1\]: Berkas .*1_10-00-00\.mp3 tidak ada)")).isEmpty());

        // A second start finds nothing left open.
        r.engine.ledger().recover(1, r.settings.station(1).RecordFolder, 0, Day);
        QCOMPARE(ledgerOf(r.settings.station(1).RecordFolder).size(), 4);
    }

    // Every closed file of the last seven days' ledgers gets its row with the
    // close line's length; older days, open files and files that are gone
    // get none, and a gone file is reported.
    void reconcileWritesARowForEveryClosedFileOfTheLastDays()
    {
        EngineRig r(QDateTime(Day, QTime(11, 0)));
        const QString record = r.settings.station(1).RecordFolder;
        LedgerWriter writer;
        // Writes an open line, optionally its close with the given frames, and optionally an empty
        // file on disk; the row length must come from the close line, since the file itself holds
        // nothing.
        const auto file = [&](int daysAgo, const QString &time, qint64 frames, bool closed, bool onDisk) {
            const QDate day = Day.addDays(-daysAgo);
            const QString dateFolder = day.toString("yyyy-MM-dd");
            LedgerLine line;
            line.logger = 1;
            line.file = dateFolder + "/1_" + time + ".mp3";
            line.encoder = "MP3 (LAME)";
            line.rate = 48000;
            line.channels = 2;
            QVERIFY(QDir().mkpath(record + '/' + dateFolder));
            QVERIFY(!writer.append(record + '/' + dateFolder, day, line));
            if (closed) {
                line.event = LedgerLine::Event::Close;
                line.frames = frames;
                line.ended = LedgerLine::Ended::Hour;
                QVERIFY(!writer.append(record + '/' + dateFolder, day, line));
            }
            if (onDisk) {
                QFile f(record + '/' + line.file);
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        };
        // Seven days back is 2026-12-06 and is skipped, six days back, 2026-12-07, still counts:
        // the window is today plus the six days before.
        file(7, "10-00-00", 48000 * 3600, true, true);  // a day too old
        file(6, "10-00-00", 48000 * 3599, true, true);
        file(1, "23-00-00", 48000 * 1800, true, false); // gone
        file(0, "09-00-00", 48000 * 3600, true, true);
        file(0, "10-00-00", 0, false, true);             // still open: recovery's
        r.engine.ledger().reconcile(1, record, 0, Day);

        QStringList rows;
        for (const TAudioRecordSession &row : std::as_const(r.events.rows))
            rows.append(QStringLiteral("%1 %2 %3").arg(row.FilenameDB, row.Start_At.toString(Qt::ISODate)).arg(row.Duration));
        QCOMPARE(rows, (QStringList{"2026-12-07/1_10-00-00.mp3 2026-12-07T10:00:00 3599",
                                    "2026-12-13/1_09-00-00.mp3 2026-12-13T09:00:00 3600"}));
        // One "db recovered" event per row written, two in all.
        QCOMPARE(r.events.events.filter("db recovered").size(), 2);
        QCOMPARE(r.events.logLines.filter("berkas 2026-12-12/1_23-00-00.mp3 tidak ada lagi").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLedgerKeeper)
#include "tst_ledgerkeeper.moc"
