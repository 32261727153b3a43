#include "platform/CommandLine.h"
#include "recording/AudioFileMeasure.h"
#include "recording/LedgerReader.h"
#include "recording/LedgerRecovery.h"
#include "recording/LedgerWriter.h"
#include "recording/LoudnessLine.h"
#include "recording/RecordingName.h"
#include "recording/RecordingTarget.h"
#include "support/AudioProbe.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

constexpr int rate = 48000;
constexpr int logger = 1;
// Two consecutive pieces of one continuous tone, as an hourly cut leaves them.
constexpr int firstFrames = 3 * rate + 123;
constexpr int secondFrames = 2 * rate + 4567;
const QTime firstStart(14, 0, 0);

// 440 Hz at half scale on both channels, from frame `from` on.
QByteArray tone(int from, int frames, bool bigEndian)
{
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const auto sample = qint16(std::lround(16383 * std::sin(2 * M_PI * 440 * (from + i) / rate)));
        for (int channel = 0; channel < 2; ++channel) {
            if (bigEndian)
                qToBigEndian(sample, out + 4 * i + 2 * channel);
            else
                qToLittleEndian(sample, out + 4 * i + 2 * channel);
        }
    }
    return pcm;
}

TStation station(const QString &folder, int encoder)
{
    TStation s;
    s.RecordFolder = folder;
    s.Encoder = std::int16_t(encoder);
    s.Bitrate = 128;
    s.RecordFreq = rate;
    s.RecordChannels = 2;
    s.LameMP3_Quality = 5;
    return s;
}

// Runs the program's own command line for the file, fed like the engine feeds it.
bool encode(const QString &command, const QByteArray &pcm, QString *error)
{
    QStringList arguments = CommandLine::split(command);
    const QString program = CommandLine::locate(arguments.takeFirst(), QStringLiteral(AIRVAULT_BIN_DIR));
    QProcess encoder;
    encoder.setStandardOutputFile(QProcess::nullDevice());
    encoder.start(program, arguments);
    if (!encoder.waitForStarted()) {
        *error = encoder.errorString();
        return false;
    }
    encoder.write(pcm);
    encoder.closeWriteChannel();
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0) {
        *error = QString::fromLocal8Bit(encoder.readAllStandardError());
        return false;
    }
    return true;
}

LedgerLine lineFor(const RecordingTarget &target, const QDateTime &firstSample)
{
    LedgerLine line;
    line.logger = logger;
    line.file = target.FilenameDB;
    line.encoder = target.EncoderName;
    line.command = target.Command;
    line.rate = rate;
    line.channels = 2;
    line.firstSample = firstSample;
    return line;
}

LedgerLine closed(LedgerLine line, qint64 frames, LedgerLine::Ended ended, const QString &path)
{
    line.event = LedgerLine::Event::Close;
    line.frames = frames;
    line.ended = ended;
    line.sha256 = AudioFileMeasure::sha256(path);
    return line;
}

struct Tool
{
    int exitCode = -1;
    QStringList lines;
    QString errors; // standard error
};

// The gaps a `gaps` run printed, "start end reason" each.
QStringList gapsOf(const Tool &tool)
{
    QStringList found;
    for (const QString &line : tool.lines) {
        if (!line.startsWith(u'#')) {
            const QStringList columns = line.split(u'\t');
            found.append(QStringList{columns.at(0), columns.at(1), columns.at(3)}.join(u' '));
        }
    }
    return found;
}

} // namespace

// Recordings made with the real encoders and the program's own command lines,
// held against the ledger: gapless decoding, start-up recovery, and
// airvault-ledger's check and gap map.
class tst_LedgerFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_records = m_program.root() + QStringLiteral("records 1");
        QVERIFY(QDir().mkpath(m_records));
        m_program.writeConfig(QStringLiteral("[AppSettings]\nFolderMode=0\n[Station 1 Settings]\nRecordFolder=%1\n")
                                  .arg(m_records)
                                  .toUtf8());
    }

    // Each file decodes to what was fed within one codec frame, and two
    // consecutive files decoded back to back join without a click.
    void gaplessDecoding_data()
    {
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("codecFrame");
        QTest::newRow("mp3") << 0 << 1152;
        QTest::newRow("aac") << 1 << 1024;
    }
    void gaplessDecoding()
    {
        QFETCH(int, encoder);
        QFETCH(int, codecFrame);
        const QDate day(2026, 11, 1 + encoder);
        const QStringList files = record(day, encoder);
        QCOMPARE(files.size(), 2);
        QVector<qint16> joined;
        int join = 0;
        for (int i = 0; i < 2; ++i) {
            const qint64 fed = i == 0 ? firstFrames : secondFrames;
            const auto decoded = AudioFileMeasure::decodedFrames(files[i]);
            QVERIFY(decoded);
            QVERIFY2(std::abs(*decoded - fed) < codecFrame, qPrintable(QStringLiteral("%1 vs %2").arg(*decoded).arg(fed)));
            // Where a file says its audio ends (an MP4's edit list; ffmpeg
            // applies only its start) a gapless player stops.
            AudioProbe::Decoded audio = AudioProbe::decode(files[i], rate);
            QVERIFY2(audio.ok, qPrintable(audio.error));
            audio.samples.resize(std::min<qsizetype>(audio.samples.size(), signalledFrames(files[i])));
            if (i == 1)
                join = int(joined.size());
            joined += audio.samples;
        }
        // Against the tone both pieces were cut from: away from the join the
        // error is the codec's own; a sample slipped or doubled at the join
        // would add as much again after it, and a dropout would reach the
        // tone's full height. Files coded apart differ a little right at their
        // edges, which no one hears.
        QCOMPARE(join, firstFrames);
        const QVector<qint16> reference = AudioProbe::channelOfRaw(tone(0, int(joined.size()), false), 2, 0);
        const auto rmsError = [&](int from, int to) {
            double sum = 0;
            for (int n = from; n < to; ++n)
                sum += std::pow(joined[n] - reference[n], 2);
            return std::sqrt(sum / (to - from));
        };
        const double codec = rmsError(rate, rate + 4800);
        const double before = rmsError(join - 4800, join - 480);
        const double after = rmsError(join + 480, join + 4800);
        QVERIFY2(before < 1.3 * codec && after < 1.3 * codec,
                 qPrintable(QStringLiteral("error %1 before the join, %2 after, %3 elsewhere").arg(before).arg(after).arg(codec)));
        int edge = 0;
        for (int n = join - 480; n < join + 480; ++n)
            edge = std::max(edge, std::abs(joined[n] - reference[n]));
        QVERIFY2(edge < 8192, qPrintable(QString::number(edge)));
        QVERIFY2(std::abs(joined.size() - (firstFrames + secondFrames)) < codecFrame, qPrintable(QString::number(joined.size())));
    }

    // A file whose close line a crash kept from being written is closed at
    // start-up from what it holds, once.
    void recoveryClosesOpenFiles()
    {
        const QDate day(2026, 11, 5);
        record(day, 0, Unclosed);
        LedgerWriter writer;
        QStringList complaints;
        const QList<LedgerLine> recovered = LedgerRecovery::recover(m_records, 0, logger, day, writer, &complaints);
        QCOMPARE(complaints, QStringList());
        QCOMPARE(recovered.size(), 1);
        const LedgerLine &close = recovered.first();
        QCOMPARE(close.ended, LedgerLine::Ended::Recovered);
        QVERIFY2(std::abs(close.frames - secondFrames) < 1152, qPrintable(QString::number(close.frames)));
        QCOMPARE(close.sha256, AudioFileMeasure::sha256(m_records + QLatin1Char('/') + close.file));

        const LedgerReader::Result ledger = LedgerReader::read(LedgerWriter::pathFor(dayFolder(day), day));
        QCOMPARE(ledger.lines.size(), 4);
        QCOMPARE(ledger.lines.last(), close);
        QCOMPARE(LedgerRecovery::recover(m_records, 0, logger, day, writer, &complaints).size(), 0);
    }

    void check_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("findings"); // first column of each line
        QTest::newRow("clean day") << int(None) << 0 << QStringList{};
        QTest::newRow("deleted file") << int(Deleted) << 1 << QStringList{"missing"};
        QTest::newRow("truncated file") << int(Truncated) << 1 << QStringList{"length", "hash"};
        QTest::newRow("foreign file") << int(Foreign) << 1 << QStringList{"unknown"};
        QTest::newRow("all three") << int(Deleted | Truncated | Foreign) << 1
                                   << QStringList{"length", "hash", "missing", "unknown"};
        QTest::newRow("opened, never closed") << int(Unclosed) << 1 << QStringList{"not-closed"};
    }
    void check()
    {
        QFETCH(int, fault);
        QFETCH(int, exitCode);
        QFETCH(QStringList, findings);
        const QDate day(2026, 11, 10 + QTest::currentDataTag()[0] - 'a');
        const QStringList files = record(day, 0, fault);
        // Files of other loggers and other kinds are none of this logger's business.
        QVERIFY(QFile::copy(files[0], dayFolder(day) + QStringLiteral("/2_15-00-00.mp3")));
        QFile notes(dayFolder(day) + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        if (fault & Truncated) {
            QFile file(files[0]);
            QVERIFY(file.resize(file.size() / 2));
        }
        if (fault & Deleted)
            QVERIFY(QFile::remove(files[1]));
        if (fault & Foreign)
            QVERIFY(QFile::copy(files[0], dayFolder(day) + QStringLiteral("/1_16-30-00-2.mp3")));

        const Tool tool = run({QStringLiteral("check"), QString::number(logger), day.toString(Qt::ISODate)});
        QCOMPARE(tool.exitCode, exitCode);
        QStringList found;
        for (const QString &line : tool.lines) {
            if (!line.startsWith(u'#'))
                found.append(line.section(u'\t', 0, 0));
        }
        QCOMPARE(found, findings);
    }

    void gaps()
    {
        const QDate day(2026, 11, 20);
        record(day, 0, Unclosed);
        const Tool tool = run({QStringLiteral("gaps"), QString::number(logger), day.toString(Qt::ISODate)});
        QCOMPARE(tool.exitCode, 0);
        // The first file ended with an hourly cut; the second was never closed
        // (a crash), so what follows what it holds is the program not running.
        const QString secondEnd = QTime(14, 0, 0).addMSecs(qint64(firstFrames + secondFrames) * 1000 / rate).toString(QStringLiteral("HH:mm:ss.zzz"));
        QCOMPARE(gapsOf(tool), (QStringList{"00:00:00.000 14:00:00.000 no-record",
                                            secondEnd + QStringLiteral(" 24:00:00.000 program-not-running")}));
    }

    // The day starts where the day before's files leave off, and its first gap
    // takes its reason from how the last of them ended. A file whose open line
    // came before its first sample is placed by its close line.
    void gapsFollowTheDayBefore_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("before"); // the day before's files, as writeLedger takes them
        QTest::addColumn<QStringList>("files");  // the day's
        QTest::addColumn<QStringList>("gaps");
        QTest::newRow("a file runs past midnight")
            << QDate(2026, 12, 11) << QStringList{"23:30:00+3600 encoder-died"} << QStringList{"01:00:00+3600 stop"}
            << QStringList{"00:30:00.000 01:00:00.000 encoder-died", "02:00:00.000 24:00:00.000 stopped"};
        QTest::newRow("the day before says why")
            << QDate(2026, 12, 21) << QStringList{"21:00:00+3600 hour", "22:00:00+1800 source-lost"}
            << QStringList{"~05:00:00+3600 stop", "07:00:00+60 stop"}
            << QStringList{"00:00:00.000 05:00:00.000 source-lost", "06:00:00.000 07:00:00.000 stopped",
                           "07:01:00.000 24:00:00.000 stopped"};
    }
    void gapsFollowTheDayBefore()
    {
        QFETCH(QDate, day);
        QFETCH(QStringList, before);
        QFETCH(QStringList, files);
        QFETCH(QStringList, gaps);
        QVERIFY(writeLedger(day.addDays(-1), before));
        QVERIFY(writeLedger(day, files));
        const Tool tool = run({QStringLiteral("gaps"), QString::number(logger), day.toString(Qt::ISODate)});
        QCOMPARE(tool.exitCode, 0);
        QCOMPARE(gapsOf(tool), gaps);
    }

    // A day the tool cannot read is a failure, never a day with nothing in it;
    // a ledger with no line of the logger is read: the logger recorded nothing.
    void cannotRead_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("made");      // what the record folder holds for the day
        QTest::addColumn<QString>("configDir"); // empty: the program's
        QTest::addColumn<int>("exitCode");
        const QDate day(2026, 12, 1);
        QTest::newRow("no date folder") << day << "" << "" << 3;
        QTest::newRow("no ledger") << day.addDays(1) << "folder" << "" << 3;
        QTest::newRow("ledger is a folder") << day.addDays(2) << "ledger folder" << "" << 3;
        QTest::newRow("no line of the logger") << day.addDays(3) << "ledger" << "" << 0;
        QTest::newRow("config folder missing") << day.addDays(4) << "ledger" << "/nonexistent" << 3;
        QTest::newRow("no config.ini") << day.addDays(5) << "ledger" << m_program.root() << 3;
    }
    void cannotRead()
    {
        QFETCH(QDate, day);
        QFETCH(QString, made);
        QFETCH(QString, configDir);
        QFETCH(int, exitCode);
        const QString ledger = LedgerWriter::pathFor(dayFolder(day), day);
        if (made == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(dayFolder(day)));
        else if (made == QLatin1String("ledger folder"))
            QVERIFY(QDir().mkpath(ledger));
        else if (made == QLatin1String("ledger"))
            QVERIFY(writeLedger(day, {"10:00:00+60 stop"}, logger + 1));
        for (const QString &command : {QStringLiteral("gaps"), QStringLiteral("check")}) {
            const Tool tool = run({command, QString::number(logger), day.toString(Qt::ISODate)}, configDir);
            QCOMPARE(tool.exitCode, exitCode);
            // The reason on standard error; no summary of an empty day.
            QCOMPARE(tool.errors.isEmpty(), exitCode == 0);
            QCOMPARE(tool.lines.isEmpty(), exitCode != 0);
        }
    }

    // The day's loudness hour by hour, aligned or as JSON, read past a bad
    // line; minutes outside the target's band are counted, and the exit
    // code stays 0.
    void loudnessReport()
    {
        const QDate day(2026, 11, 20);
        QVERIFY(QDir().mkpath(dayFolder(day)));
        const QString log = dayFolder(day) + "/" + LoudnessLine::fileName(day);
        // Hour 10: five minutes at -23 and one at -16 (above -23 +/- 2); hour 11: two at -30 (below), one silent.
        QList<std::optional<double>> loudness{-23, -23, -23, -23, -23, -16};
        QList<double> counted;
        QByteArray lines;
        for (qsizetype i = 0; i < loudness.size() + 3; ++i) {
            LoudnessLine line;
            line.logger = 1;
            line.file = i < loudness.size() ? "2026-11-20/1_10-00-00.mp3" : "2026-11-20/1_11-00-00.mp3";
            line.minute = QDateTime(day, QTime(i < loudness.size() ? 10 : 11, int(i)));
            line.integrated = i < loudness.size() ? loudness[i] : i + 1 < loudness.size() + 3 ? std::optional<double>(-30) : std::nullopt;
            line.shortTermMax = line.integrated ? std::optional<double>(*line.integrated + 1) : std::nullopt;
            line.samplePeak = line.integrated ? std::optional<double>(*line.integrated + 12) : std::nullopt;
            if (line.integrated)
                counted.append(*line.integrated);
            lines += line.toJson() + "\n";
            if (i == 2)
                lines += "{\"logger\":1,\"file\n"; // torn by a power cut
        }
        QString error;
        QVERIFY(LedgerWriter::appendLine(log, lines.trimmed(), &error));
        LedgerLine close;
        close.event = LedgerLine::Event::Close;
        close.logger = 1;
        close.file = "2026-11-20/1_10-00-00.mp3";
        close.rate = 48000;
        close.channels = 2;
        close.firstSample = QDateTime(day, QTime(10, 0));
        close.loudnessMeasured = true;
        close.loudness = -22.5;
        close.loudnessRange = 3.5;
        QVERIFY(LedgerWriter::appendLine(LedgerWriter::pathFor(dayFolder(day), day), close.toJson(), &error));

        const Tool table = run({"loudness", "1", day.toString(Qt::ISODate)});
        QCOMPARE(table.exitCode, 0);
        QVERIFY2(table.errors.contains("baris 4 dilewati"), qPrintable(table.errors));
        QCOMPARE(table.lines.size(), 4); // head, 10:00, 11:00, the day
        for (const QString &line : table.lines)
            QCOMPARE(line.size(), table.lines[0].size());
        QVERIFY(table.lines[1].startsWith("10:00") && table.lines[3].startsWith("Sehari"));

        const Tool json = run({"loudness", "--json", "1", day.toString(Qt::ISODate)});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject report = QJsonDocument::fromJson(json.lines.join('\n').toUtf8()).object();
        const QJsonArray hours = report["hours"].toArray();
        QCOMPARE(hours.size(), 2);
        QCOMPARE(hours[0].toObject()["hour"].toInt(), 10);
        QCOMPARE(hours[0].toObject()["minutes_above"].toInt(), 1);
        QCOMPARE(hours[0].toObject()["minutes_below"].toInt(), 0);
        QCOMPARE(hours[0].toObject()["loudness_range"].toDouble(), 3.5);
        QCOMPARE(hours[1].toObject()["minutes"].toInt(), 3);
        QCOMPARE(hours[1].toObject()["minutes_below"].toInt(), 2);
        QVERIFY(hours[1].toObject()["loudness_range"].isNull());
        const QJsonObject whole = report["day"].toObject();
        QCOMPARE(whole["minutes"].toInt(), 9);
        QCOMPARE(whole["peak"].toDouble(), -4.0);
        QCOMPARE(whole["short_term_max"].toDouble(), -15.0);
        // The day's loudness recomputed from the minute lines: every loud
        // minute is within 10 LU of their energy mean, so it is that mean.
        double energy = 0;
        for (const double l : counted)
            energy += std::pow(10.0, l / 10);
        const double expected = 10 * std::log10(energy / double(counted.size()));
        QVERIFY(std::abs(whole["integrated"].toDouble() - expected) <= 0.1);
        QCOMPARE(report["target"].toInt(), -23);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("nothing") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{"list", "1", "2026-11-01"} << 2;
        QTest::newRow("logger 5") << QStringList{"gaps", "5", "2026-11-01"} << 2;
        QTest::newRow("bad date") << QStringList{"gaps", "1", "2026-13-01"} << 2;
        QTest::newRow("config folder missing its name") << QStringList{"gaps", "1", "2026-11-01", "--config-dir"} << 2;
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess tool;
        tool.start(QStringLiteral(AIRVAULT_BIN_DIR "/airvault-ledger"), arguments);
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), exitCode);
        // Help on standard output, complaints on standard error.
        QCOMPARE(tool.readAllStandardOutput().isEmpty(), exitCode != 0);
        QCOMPARE(tool.readAllStandardError().isEmpty(), exitCode == 0);
    }

private:
    enum Fault { None = 0, Deleted = 1, Truncated = 2, Foreign = 4, Unclosed = 8 };

    QString dayFolder(const QDate &day) const { return m_records + QLatin1Char('/') + day.toString(Qt::ISODate); }

    // Records the two pieces on `day` as the program would (the first cut at
    // the hour, the second stopped) and writes their ledger lines; with
    // Unclosed the second gets no close line. Answers the files' paths.
    QStringList record(const QDate &day, int encoder, int fault = None)
    {
        QStringList paths;
        LedgerWriter writer;
        const TStation s = station(m_records, encoder);
        const bool bigEndian = encoder == 1; // the engine feeds the AAC encoder big-endian, as its command says
        const QDateTime start(day, firstStart);
        const QDateTime starts[2] = {start, start.addMSecs(qint64(firstFrames) * 1000 / rate)};
        const int frames[2] = {firstFrames, secondFrames};
        for (int i = 0; i < 2; ++i) {
            const RecordingTarget target = RecordingTarget::Build(logger, s, 0, starts[i]);
            QString error;
            if (!encode(target.Command, tone(i == 0 ? 0 : firstFrames, frames[i], bigEndian), &error)) {
                qWarning() << "encoding failed:" << error;
                return {};
            }
            const LedgerLine open = lineFor(target, starts[i]);
            writer.append(target.DateFolder, day, open);
            if (i == 0 || !(fault & Unclosed))
                writer.append(target.DateFolder, day,
                              closed(open, frames[i], i == 0 ? LedgerLine::Ended::Hour : LedgerLine::Ended::Stop,
                                     target.Filename));
            paths.append(target.Filename);
        }
        return paths;
    }

    // Writes the ledger lines of `ofLogger`'s closed files, "HH:mm:ss+seconds
    // ended" each ("~" first: the open line came before the first sample),
    // with no audio.
    bool writeLedger(const QDate &day, const QStringList &files, int ofLogger = logger) const
    {
        if (!QDir().mkpath(dayFolder(day)))
            return false;
        LedgerWriter writer;
        for (const QString &spec : files) {
            const bool timedAtClose = spec.startsWith(u'~');
            const QStringList parts = spec.mid(timedAtClose ? 1 : 0).split(u' ');
            const QStringList span = parts.at(0).split(u'+');
            const QDateTime start(day, QTime::fromString(span.at(0), QStringLiteral("HH:mm:ss")));
            LedgerLine open;
            open.logger = ofLogger;
            open.file = RecordingName::dateFolder(day, true) + QLatin1Char('/')
                        + RecordingName::baseName(open.logger, start, true) + QStringLiteral(".mp3");
            open.rate = rate;
            open.channels = 2;
            open.firstSample = start;
            LedgerLine close = open;
            close.event = LedgerLine::Event::Close;
            close.frames = span.at(1).toLongLong() * rate;
            close.ended = *LedgerLine::endedFromName(parts.at(1));
            if (timedAtClose)
                open.firstSample = {};
            if (writer.append(dayFolder(day), day, open) || writer.append(dayFolder(day), day, close))
                return false;
        }
        return true;
    }

    // What the file says its audio lasts, in frames.
    static qint64 signalledFrames(const QString &path)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                                QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                                QStringLiteral("stream=duration"), QStringLiteral("-of"),
                                                QStringLiteral("default=nw=1:nk=1"), QStringLiteral("file:") + path});
        probe.waitForFinished(30000);
        return std::llround(probe.readAllStandardOutput().trimmed().toDouble() * rate);
    }

    // Runs the tool with the settings in `configDir`, or the test program's.
    Tool run(QStringList arguments, const QString &configDir = {}) const
    {
        arguments.prepend(configDir.isEmpty() ? m_program.binDir() : configDir);
        arguments.prepend(QStringLiteral("--config-dir"));
        QProcess process;
        process.start(QStringLiteral(AIRVAULT_BIN_DIR "/airvault-ledger"), arguments);
        Tool tool;
        if (!process.waitForFinished(120000))
            return tool;
        tool.exitCode = process.exitCode();
        tool.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        tool.errors = QString::fromUtf8(process.readAllStandardError());
        return tool;
    }

    TempProgramFolder m_program;
    QString m_records;
};

QTEST_GUILESS_MAIN(tst_LedgerFiles)
#include "tst_ledgerfiles.moc"
