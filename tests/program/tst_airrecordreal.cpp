// The air record against real parts: a private PulseAudio, MariaDB, lame and
// the AAC wrapper. Each file's ledger lines and its row agree with what the
// file decodes to, however it ended, and a program killed outright has its
// files closed and its rows put right when it starts again.
#include "app/SettingsStore.h"
#include "platform/Clock.h"
#include "recording/LedgerReader.h"
#include "recording/LedgerWriter.h"
#include "support/AudioProbe.h"
#include "support/OffsetClock.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/ProcessLookup.h"
#include "support/ProgramRig.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QList<LedgerLine> ledgerOf(const QString &recordFolder, const QDate &day)
{
    return LedgerReader::read(LedgerWriter::pathFor(recordFolder + '/' + day.toString("yyyy-MM-dd"), day)).lines;
}

// The close line of each file, by its name as in the row.
QHash<QString, LedgerLine> closesOf(const QList<LedgerLine> &lines)
{
    QHash<QString, LedgerLine> closes;
    for (const LedgerLine &line : lines)
        if (line.event == LedgerLine::Event::Close)
            closes.insert(line.file, line);
    return closes;
}

QString relativeName(const QString &path)
{
    return path.section('/', -2);
}

// Frames of an MP3 as lame's own decoder counts them, apart from ffmpeg, which
// the program measures a recovered file with: -1 when it cannot decode.
qint64 lameFrames(const QString &file, int channels)
{
    QProcess lame;
    lame.setStandardErrorFile(QProcess::nullDevice());
    lame.start(QStringLiteral("lame"), {"--decode", "--quiet", file, "-"});
    qint64 bytes = 0;
    while (lame.waitForReadyRead(30000))
        bytes += lame.readAllStandardOutput().size();
    lame.waitForFinished(30000);
    bytes += lame.readAllStandardOutput().size();
    const qint64 wavHeader = 44;
    return lame.exitCode() == 0 && bytes > wavHeader ? (bytes - wavHeader) / (2 * channels) : -1;
}

// The test program's standard output, line by line.
class HostOutput
{
public:
    explicit HostOutput(QProcess &host)
        : m_host(host)
    {
    }

    // The first line not yet taken that starts with `prefix`; empty when none came in time.
    QByteArray waitFor(const QByteArray &prefix, int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            m_buffer += m_host.readAllStandardOutput();
            qsizetype from = 0;
            for (qsizetype end; (end = m_buffer.indexOf('\n', from)) >= 0; from = end + 1) {
                const QByteArray line = m_buffer.mid(from, end - from);
                if (line.startsWith(prefix)) {
                    m_buffer.remove(from, end + 1 - from);
                    return line;
                }
            }
            if (timer.elapsed() > milliseconds || m_host.state() == QProcess::NotRunning)
                return {};
            m_host.waitForReadyRead(100);
        }
    }

private:
    QProcess &m_host;
    QByteArray m_buffer;
};

} // namespace

class TestAirRecordReal : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_db;

    // File name to duration of a logger's rows.
    QHash<QString, int> rowsOf(int logger)
    {
        QString out;
        m_db.execute(QStringLiteral("SELECT filename, duration FROM station_logs WHERE station_id = %1").arg(logger), &out);
        QHash<QString, int> rows;
        for (const QString &row : out.split('\n', Qt::SkipEmptyParts))
            rows.insert(row.section('\t', 0, 0), row.section('\t', 1, 1).toInt());
        return rows;
    }

    // `fakedStart`: the wall clock the host starts at, running on from there
    // (its monotonic clock stays true, as on a machine whose clock was set).
    static bool startHost(QProcess &host, HostOutput &output, const TempProgramFolder &folder,
                          const QString &fakedStart = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("AIRVAULT_HOST_STATIONS", "database");
        if (!fakedStart.isEmpty()) {
            environment.insert("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
            environment.insert("FAKETIME", '@' + fakedStart);
            environment.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
            // Under AddressSanitizer the preloaded library comes before its
            // runtime, which it otherwise refuses.
            environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        }
        host.setProcessEnvironment(environment);
        host.setProgram(QCoreApplication::applicationDirPath() + "/airvault_host");
        host.setArguments({"--config-dir", folder.binDir()});
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start();
        return !output.waitFor("ready", 30000).isEmpty();
    }

    // Presses START on logger n of the host; the file it records.
    static QString startRecording(QProcess &host, HostOutput &output, int n)
    {
        host.write(QByteArray("start ") + QByteArray::number(n) + '\n');
        const QByteArray line = output.waitFor("recording " + QByteArray::number(n) + ' ', 10000);
        return QString::fromUtf8(line.mid(line.indexOf(' ', 10) + 1));
    }

private slots:
    void initTestCase() { QVERIFY2(m_db.start(), qPrintable(m_db.errorString())); }
    void init() { QVERIFY(m_db.execute("DELETE FROM station_logs")); }

    void eachEndingAgreesWithTheFileItLeft_data()
    {
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("codecFrame"); // samples a decoder may round a file's length to
        QTest::newRow("mp3") << 0 << 1152;
        QTest::newRow("aac") << 1 << 1024;
    }

    void eachEndingAgreesWithTheFileItLeft()
    {
        QFETCH(int, encoder);
        QFETCH(int, codecFrame);
        const QDate day(2026, 12, 13);
        OffsetClock clock(QDateTime(day, QTime(9, 59, 56)));
        // A line fed as a sound card delivers, at the latency the capture asks.
        PrivatePulseServer server(1);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.feed(1, "sox", PrivatePulseServer::sineArguments(440, 0.5, 440, 0.5)));
        ProgramRig rig(m_db, 1, QStringLiteral(AIRVAULT_BIN_DIR), QStringLiteral("Monitor of Line_In_%1"));
        rig.program->settings().station(1).Encoder = std::int16_t(encoder);
        QVERIFY(rig.audioFlows(1));
        const Logger &logger = rig.engine().logger(1);

        const qint64 pressed = Clock::current().msecsSinceEpoch();
        rig.engine().StartStopButton(1);
        // Across ten o'clock, then an encoder killed, then STOP.
        QTRY_VERIFY_WITH_TIMEOUT(logger.session().Filename.contains("1_10-00-00."), 15000);
        QTest::qWait(2500);
        const QString killed = logger.session().Filename;
        const pid_t pid = pidOf(killed);
        QVERIFY(pid > 0);
        ::kill(pid, SIGKILL);
        QTRY_VERIFY(logger.session().Filename != killed && logger.state() == LoggerState::Encoding);
        QTest::qWait(2500);
        rig.engine().StartStopButton(1);
        rig.finish();

        const QStringList files = filesOf(rig.recordFolder(1));
        QCOMPARE(files.size(), 3);
        const QList<LedgerLine> lines = ledgerOf(rig.recordFolder(1), day);
        const QHash<QString, LedgerLine> closes = closesOf(lines);
        QCOMPARE(lines.size(), 6);
        const QList<LedgerLine::Ended> endings{LedgerLine::Ended::Hour, LedgerLine::Ended::EncoderDied,
                                               LedgerLine::Ended::Stop};
        const QHash<QString, int> rows = rowsOf(1);
        for (int i = 0; i < files.size(); ++i) {
            const QString name = relativeName(files[i]);
            QVERIFY2(closes.contains(name), qPrintable(name));
            const LedgerLine &close = closes[name];
            QCOMPARE(close.ended, endings[i]);
            const AudioProbe::Decoded decoded = AudioProbe::decode(files[i], close.rate);
            QVERIFY2(decoded.ok, qPrintable(decoded.error));
            qInfo("%s: %lld frames in the ledger, %lld decoded, row %d s", qPrintable(name), close.frames,
                  qint64(decoded.samples.size()), rows.value(name));
            QVERIFY(std::abs(decoded.samples.size() - close.frames) <= codecFrame);
            QVERIFY(std::abs(rows.value(name, -100) - decoded.seconds()) < 1.0);
            QCOMPARE(close.sha256, sha256Of(files[i]));
        }

        // The first sample was captured at the press, give or take the capture's latency.
        const qint64 first = closes[relativeName(files[0])].firstSample.toMSecsSinceEpoch();
        qInfo("first sample %lld ms after the press", first - pressed);
        QVERIFY(first >= pressed - 100 && first <= pressed + 250);
        // The hour's file begins where the one before it ended, to the millisecond.
        const LedgerLine &before = closes[relativeName(files[0])];
        const qint64 expected = first + before.frames * 1000 / before.rate;
        const QDateTime cut = closes[relativeName(files[1])].firstSample;
        QVERIFY(std::abs(cut.toMSecsSinceEpoch() - expected) <= 1);
        // The cut falls on the clock's first look past the hour.
        QVERIFY2(std::abs(QDateTime(day, QTime(10, 0)).msecsTo(cut)) < 500, qPrintable(cut.toString(Qt::ISODateWithMs)));
    }

    void killedProgramHasItsFilesClosedAtTheNextStart()
    {
        // Lines fed at a sound card's latency: a short recording after the restart holds audio.
        PrivatePulseServer server(2);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        for (int line = 1; line <= 2; ++line)
            QVERIFY(server.feed(line, "sox", PrivatePulseServer::sineArguments(440, 0.5, 440, 0.5)));
        TempProgramFolder folder;
        m_db.writeConnection(folder.configFile());
        QVERIFY(m_db.execute("UPDATE station_settings SET type_id = 1, region_id = 1 WHERE id IN (1, 2)"));
        TAppSettings settings;
        for (int n = 1; n <= 2; ++n)
            SettingsStore(folder.configFile())
                .SaveStation(n, setUpLogger(settings, n, QStringLiteral("Monitor of Line_In_%1").arg(n),
                                            folder.root() + QStringLiteral("logger%1").arg(n)));

        // Both runs read a clock shifted to a mid-morning of yesterday, so a test
        // run near midnight keeps its files, ledgers and gaps in one day.
        const QDateTime morning(QDate::currentDate().addDays(-1), QTime(10, 20));
        const qint64 shiftMs = QDateTime::currentDateTime().msecsTo(morning);
        const auto shiftedNow = [shiftMs] {
            return QDateTime::currentDateTime().addMSecs(shiftMs).toString("yyyy-MM-dd hh:mm:ss");
        };
        const QDate day = morning.date();
        QStringList recorded;
        {
            QProcess host;
            HostOutput output(host);
            QVERIFY(startHost(host, output, folder, shiftedNow()));
            for (int n = 1; n <= 2; ++n)
                recorded.append(startRecording(host, output, n));
            QVERIFY(!recorded.contains(QString()));
            QTest::qWait(3000);
            host.kill();
            QVERIFY(host.waitForFinished());
        }
        // The encoders finish their files on the end of their input.
        QTRY_VERIFY(pidOf(recorded[0]) == 0 && pidOf(recorded[1]) == 0);
        // Logger 2's row never reached the database.
        QVERIFY(m_db.execute("DELETE FROM station_logs WHERE station_id = 2"));
        QTest::qWait(1500);

        QProcess host;
        HostOutput output(host);
        QVERIFY(startHost(host, output, folder, shiftedNow()));
        for (int n = 1; n <= 2; ++n) {
            const QString name = relativeName(recorded[n - 1]);
            const QString recordFolder = folder.root() + QStringLiteral("logger%1").arg(n);
            QTRY_VERIFY_WITH_TIMEOUT(closesOf(ledgerOf(recordFolder, day)).contains(name), 20000);
            const LedgerLine close = closesOf(ledgerOf(recordFolder, day)).value(name);
            QCOMPARE(close.ended, LedgerLine::Ended::Recovered);
            const AudioProbe::Decoded decoded = AudioProbe::decode(recorded[n - 1], close.rate);
            QVERIFY2(decoded.ok, qPrintable(decoded.error));
            QVERIFY(decoded.seconds() > 2.0);
            // Without the tag a finished encoder writes, decoders differ by their delays.
            const qint64 frames = lameFrames(recorded[n - 1], AudioProbe::probe(recorded[n - 1]).channels);
            QVERIFY2(frames > 0 && std::abs(frames - close.frames) <= 2 * 1152,
                     qPrintable(QStringLiteral("lame %1, ledger %2").arg(frames).arg(close.frames)));
            QTRY_VERIFY(std::abs(rowsOf(n).value(name, -100) - decoded.seconds()) < 1.0);
        }
        // A new file after the restart: the time between is the program's absence.
        const QString after = startRecording(host, output, 1);
        QVERIFY(!after.isEmpty());
        QTest::qWait(2500);
        host.terminate();
        QVERIFY(host.waitForFinished(30000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(closesOf(ledgerOf(folder.root() + "logger1", day)).value(relativeName(after)).ended,
                 LedgerLine::Ended::Shutdown);

        QProcess tool;
        tool.start(QStringLiteral(AIRVAULT_BIN_DIR) + "/airvault-ledger",
                   {"--config-dir", folder.binDir(), "gaps", "1", day.toString("yyyy-MM-dd")});
        QVERIFY(tool.waitForFinished());
        const QStringList gaps = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The gap after the killed program's file; the one after the last shutdown runs up to now.
        const QStringList afterKill = gaps.filter(relativeName(recorded[0]));
        QVERIFY2(afterKill.size() == 1 && afterKill.first().contains("\tprogram-not-running\t"), qPrintable(gaps.join('\n')));
        tool.start(QStringLiteral(AIRVAULT_BIN_DIR) + "/airvault-ledger",
                   {"--config-dir", folder.binDir(), "check", "1", day.toString("yyyy-MM-dd")});
        QVERIFY(tool.waitForFinished());
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardOutput().constData());
    }

    // The database goes away while a logger records across the hour, and the
    // program is killed: the rows the outage held in memory alone, and the
    // last file's length, come back from the ledger when both are up again.
    void rowsLostToAnOutageAndACrashComeBackFromTheLedger()
    {
        PrivatePulseServer server(1);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.feed(1, "sox", PrivatePulseServer::sineArguments(440, 0.5, 440, 0.5)));
        TempProgramFolder folder;
        m_db.writeConnection(folder.configFile());
        QVERIFY(m_db.execute("UPDATE station_settings SET type_id = 1, region_id = 1 WHERE id = 1"));
        TAppSettings settings;
        const QString recordFolder = folder.root() + "logger1";
        SettingsStore(folder.configFile())
            .SaveStation(1, setUpLogger(settings, 1, QStringLiteral("Monitor of Line_In_1"), recordFolder));
        {
            QProcess host;
            HostOutput output(host);
            QVERIFY(startHost(host, output, folder, "2026-12-13 10:59:52"));
            const QString first = startRecording(host, output, 1);
            QVERIFY(first.endsWith(".mp3"));
            QTRY_VERIFY(rowsOf(1).contains(relativeName(first)));
            QVERIFY(m_db.stop());
            QTRY_VERIFY_WITH_TIMEOUT(filesOf(recordFolder).size() == 2, 20000);
            QTest::qWait(2000);
            host.kill();
            QVERIFY(host.waitForFinished());
        }
        const QStringList files = filesOf(recordFolder);
        QCOMPARE(files.size(), 2);
        QTRY_VERIFY(pidOf(files[1]) == 0);
        QVERIFY2(m_db.start(), qPrintable(m_db.errorString()));
        QCOMPARE(rowsOf(1).size(), 1);

        QProcess host;
        HostOutput output(host);
        QVERIFY(startHost(host, output, folder, "2026-12-13 11:01:30"));
        for (const QString &file : files) {
            const AudioProbe::Decoded decoded = AudioProbe::decode(file, 48000);
            QVERIFY2(decoded.ok, qPrintable(decoded.error));
            QVERIFY(decoded.seconds() > 1.0);
            QTRY_VERIFY2(std::abs(rowsOf(1).value(relativeName(file), -100) - decoded.seconds()) < 1.0,
                         qPrintable(QStringLiteral("%1: %2 s, row %3")
                                        .arg(file)
                                        .arg(decoded.seconds())
                                        .arg(rowsOf(1).value(relativeName(file), -100))));
        }
        QCOMPARE(rowsOf(1).size(), 2);
        host.terminate();
        QVERIFY(host.waitForFinished(30000));
    }

    void cleanupTestCase()
    {
        m_db.execute("UPDATE station_settings SET type_id = 0, region_id = 0");
    }
};

QTEST_MAIN(TestAirRecordReal)
#include "tst_airrecordreal.moc"
