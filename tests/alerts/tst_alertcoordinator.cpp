/*
 * Drives AlertCoordinator with a ManualClock and one fixed logger instead of real time. run()
 * replays a list of Phases, each a stretch of seconds with one meter level and one logger state.
 * It calls meter() every 45 ms and supervise() on the first tick of each second, and collects
 * delivered events with the millisecond they came at. The data-driven rows pin when silence,
 * stopped and resumed are told and what time each is about. The other tests cover log lines, the
 * panel signal, silent stretches, loudness and peaks measured by a LoudnessTap fed sine waves, and
 * how [Alerts] values are read or rejected.
 */
#include "alerts/AlertCoordinator.h"
#include "platform/IniFile.h"
#include "recording/LoudnessTap.h"
#include "support/ManualClock.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// 1000 is no multiple of 45, so each second's supervision falls on the first tick at or after it,
// e.g. t = 1035 for second 1.
constexpr qint64 TickMs = 45;
constexpr std::uint32_t Quiet = 0;
// Readings passed straight to meter(): Loud repeats 20000 in both 16-bit halves of the word, Quiet
// is zero throughout.
constexpr std::uint32_t Loud = 20000 | (20000u << 16);
constexpr int Logger = 3;

// A stretch of seconds in which logger 3 stands one way.
struct Phase
{
    int seconds;
    std::uint32_t level;
    LoggerState state;
    // wanted and scheduled fill the second and third fields of the view given to supervise();
    // scheduled defaults to false, so most rows leave it out.
    bool wanted;
    bool scheduled = false;
};
using Phases = QList<Phase>;

const QDateTime Start(QDate(2026, 12, 13), QTime(2, 0));

} // namespace

Q_DECLARE_METATYPE(Phases)

class tst_AlertCoordinator : public QObject
{
    Q_OBJECT

    struct Seen
    {
        // Milliseconds after Start, read from the clock when the event was delivered.
        qint64 atMs;
        AlertEvent event;
    };

    // Runs the phases from 02:00:00 at the window's rate, supervising once a
    // second, and returns what was delivered.
    static QList<Seen> run(AlertCoordinator &alerts, const Phases &phases, ManualClock &clock, QStringList *lines = nullptr)
    {
        QList<Seen> seen;
        // The coordinator is the connection's context, so the connection goes with it; each test
        // makes a fresh coordinator and calls run only once.
        QObject::connect(&alerts, &AlertCoordinator::delivered, &alerts, [&](const AlertEvent &e) {
            seen.append({Start.msecsTo(clock.now()), e});
        });
        if (lines)
            QObject::connect(&alerts, &AlertCoordinator::logLine, &alerts, [lines](const QString &l) { lines->append(l); });
        // t is not reset between phases, so a phase starts up to 44 ms after its nominal second:
        // after a 70 s phase t is 70020, and a following 60 s phase ends at 130020.
        qint64 t = 0;
        qint64 nextSecond = 0;
        for (const Phase &p : phases) {
            for (const qint64 end = t + p.seconds * 1000LL; t < end; t += TickMs) {
                // The clock moves before both calls, so anything the coordinator stamps carries
                // this tick's time.
                clock.set(Start.addMSecs(t));
                if (t >= nextSecond) {
                    alerts.supervise(Logger, {p.state, p.wanted, p.scheduled, QString(), QString()});
                    nextSecond += 1000;
                }
                alerts.meter(Logger, p.level);
            }
        }
        return seen;
    }

private slots:
    void initTestCase()
    {
        // Notifications have a test of their own; none leave this one.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    }

    void events_data()
    {
        QTest::addColumn<int>("silenceSeconds");
        QTest::addColumn<Phases>("phases");
        // "name@s/since": delivered in second s, about a condition from second `since`.
        // A beginning waits a whole minute after the message before; an end is
        // told as it comes. Supervision once a second adds up to a second.
        QTest::addColumn<QStringList>("expected");

        const auto E = LoggerState::Encoding;
        const auto F = LoggerState::EncoderFailed;
        QTest::newRow("silence and its end")
            << 60 << Phases{{70, Quiet, E, true}, {60, Loud, E, true}}
            << QStringList{"silence@61/0", "silence-end@76/70"};
        QTest::newRow("an end is told when it comes, not a minute after the start")
            << 10 << Phases{{11, Quiet, E, true}, {70, Loud, E, true}}
            << QStringList{"silence@11/0", "silence-end@17/11"};
        // Sound at 11 ends the first silence, told at 17. Silence returns at 17 and would pass its
        // 10 s at 27, but the minute after the message at 17 holds it back to 77.
        QTest::newRow("a silence back within the minute waits for it")
            << 10 << Phases{{11, Quiet, E, true}, {6, Loud, E, true}, {83, Quiet, E, true}, {10, Loud, E, true}}
            << QStringList{"silence@11/0", "silence-end@17/11", "silence@77/17", "silence-end@106/100"};
        // The silence from 17 to 32 would be due at 27, but it must wait until 77, and sound is
        // back at 32, so nothing more is told.
        QTest::newRow("a silence that comes and goes within the minute is not told again")
            << 10 << Phases{{11, Quiet, E, true}, {6, Loud, E, true}, {15, Quiet, E, true}, {60, Loud, E, true}}
            << QStringList{"silence@11/0", "silence-end@17/11"};
        QTest::newRow("a logger not meant to record is never silent")
            << 60 << Phases{{100, Quiet, LoggerState::Capturing, false}} << QStringList{};
        // Leaving recording ends the silence in second 70 itself. In the rows above, an end comes
        // six seconds after sound returns.
        QTest::newRow("stopping a silent logger ends its silence")
            << 60 << Phases{{70, Quiet, E, true}, {70, Quiet, LoggerState::Capturing, false}}
            << QStringList{"silence@61/0", "silence-end@70/70"};
        // 31 s of EncoderFailed passes the 30 s these rows expect before stopped; resumed is told
        // in second 31, when Encoding returns.
        QTest::newRow("encoder failed for longer than 30 s")
            << 60 << Phases{{31, Loud, F, true}, {65, Loud, E, true}}
            << QStringList{"stopped@30/0", "resumed@31/31"};
        QTest::newRow("a short failure says nothing")
            << 60 << Phases{{29, Loud, F, true}, {60, Loud, E, true}} << QStringList{};
        // SourceLost gives only stopped, although the input is quiet for 90 s, well past the
        // silence limit.
        QTest::newRow("a lost source is stopped, not silent")
            << 60 << Phases{{90, Quiet, LoggerState::SourceLost, true}} << QStringList{"stopped@30/0"};
        // Idle while an hour is scheduled but not wanted counts as stopped; clearing the scheduled
        // flag at 35 gives resumed.
        QTest::newRow("a scheduled hour not recorded")
            << 60 << Phases{{35, Quiet, LoggerState::Idle, false, true}, {60, Quiet, LoggerState::Idle, false}}
            << QStringList{"stopped@30/0", "resumed@35/35"};
    }

    void events()
    {
        QFETCH(int, silenceSeconds);
        QFETCH(Phases, phases);
        QFETCH(QStringList, expected);
        ManualClock clock(Start);
        AlertCoordinator alerts;
        AlertSettings settings;
        settings.SilenceSeconds = silenceSeconds;
        alerts.setSettings(settings);
        QStringList got;
        // atMs is cut to whole seconds, but since is rounded, as the 45 ms ticks leave it a few ms
        // off its second, e.g. 70020 reads as 70.
        for (const Seen &s : run(alerts, phases, clock)) {
            QCOMPARE(s.event.loggers, QString::number(Logger));
            // The second of the supervision that delivered it.
            got.append(QStringLiteral("%1@%2/%3")
                           .arg(s.event.name)
                           .arg(s.atMs / 1000)
                           .arg(qRound(Start.msecsTo(s.event.since) / 1000.0)));
        }
        QCOMPARE(got, expected);
    }

    void messagesPanelAndLedger()
    {
        ManualClock clock(Start);
        AlertCoordinator alerts;
        QStringList lines;
        QList<int> panel;
        connect(&alerts, &AlertCoordinator::panelChanged, this, [&](int logger) { panel.append(logger); });
        // Silence starts with the quiet phase near 15 s and is told near 75 s under the message's
        // 60 s limit; the run lasts 85 s, so it is still on at the end.
        run(alerts, {{15, Loud, LoggerState::Encoding, true}, {70, Quiet, LoggerState::Encoding, true}}, clock, &lines);
        QVERIFY(alerts.isSilent(Logger));
        QVERIFY(!alerts.isSilent(1));
        // panelChanged fires once in the whole run, for logger 3 only.
        QCOMPARE(panel, QList<int>{Logger});
        QCOMPARE(lines, QStringList{"Logger 3 senyap sejak 02:00:15: level di bawah -50 dBFS lebih dari 60 detik"});
        // A file from 02:00:10 to 02:01:20 holds the silence from 5 s in, 65 s long.
        const QJsonArray silent = alerts.silentStretches(Logger, Start.addSecs(10), Start.addSecs(80));
        // The stretch is cut off at the file's end, since the silence is still on: 15 + 65 = 80.
        QCOMPARE(QJsonDocument(silent).toJson(QJsonDocument::Compact), QByteArray("[[5,65]]"));
        QVERIFY(alerts.silentStretches(1, Start, Start.addSecs(80)).isEmpty());
    }

    // A feed stepped from -23 to -14 LUFS and back, measured by a logger's
    // meter and looked at once a second: "loud" within LoudSeconds + 4 s of
    // the step, "loud-end" after the step back, "KERAS" in between. Peaks
    // above the limit go out at once, then at most once a minute, the
    // highest of those held back.
    void loudAndPeak()
    {
        ManualClock clock(Start);
        AlertCoordinator alerts;
        AlertSettings settings;
        settings.LoudAbove = -20;
        settings.LoudSeconds = 10;
        settings.PeakAbove = -3;
        alerts.setSettings(settings);
        QList<Seen> seen;
        connect(&alerts, &AlertCoordinator::delivered, this,
                [&](const AlertEvent &e) { seen.append({Start.msecsTo(clock.now()), e}); });
        QStringList lines;
        connect(&alerts, &AlertCoordinator::logLine, this, [&](const QString &l) { lines.append(l); });
        // A real LoudnessTap at 48 kHz stereo measures the feed, so the coordinator gets measured
        // short-term loudness and peaks, not readings set by hand.
        const auto tap = LoudnessTap::create(48000, 2, true);
        QVERIFY(tap);
        // One second of a 1 kHz sine on both channels with peak 32767 × 10^(dBFS/20), e.g. about
        // 2320 at -23.
        auto second = [](double dbfs) {
            std::vector<std::int16_t> samples(48000 * 2);
            for (std::size_t i = 0; i < 48000; ++i)
                samples[2 * i] = samples[2 * i + 1] = std::int16_t(
                    std::lround(32767 * std::pow(10.0, dbfs / 20) * std::sin(2 * std::numbers::pi * 1000 * double(i) / 48000)));
            return samples;
        };
        const std::vector<std::int16_t> normal = second(-23);
        const std::vector<std::int16_t> loud = second(-14);
        const std::vector<std::int16_t> clipping = second(-1);
        bool loudShown = false;
        for (int s = 1; s <= 200; ++s) {
            // Loud for seconds 31 to 60, clipping only in seconds 100 and 110, normal otherwise.
            const std::vector<std::int16_t> &feed = s > 30 && s <= 60 ? loud : s == 100 || s == 110 ? clipping : normal;
            tap->take(feed.data(), 48000, std::nullopt);
            // The clock is set after second s is fed, so supervision at s sees audio up to the end
            // of that second.
            clock.set(Start.addSecs(s));
            AlertCoordinator::LoggerView view;
            view.state = LoggerState::Encoding;
            view.recordingWanted = true;
            view.shortTermLoudness = tap->shortTerm();
            view.peak = tap->takePeak();
            alerts.supervise(Logger, view);
            loudShown |= alerts.isLoud(Logger);
            if (s == 50)
                QVERIFY(alerts.isLoud(Logger));
            if (s == 90)
                QVERIFY(!alerts.isLoud(Logger));
        }
        QVERIFY(loudShown);
        QList<QString> names;
        for (const Seen &s : seen)
            names.append(s.event.name);
        // Just four events, although clipping came twice: the peak in second 110 is not told at
        // once but held back.
        QCOMPARE(names, (QList<QString>{"loud", "loud-end", "peak", "peak"}));
        // The step came in with second 31.
        QVERIFY2(seen[0].atMs > 30000 && seen[0].atMs <= 30000 + (10 + 4) * 1000, qPrintable(QString::number(seen[0].atMs)));
        QVERIFY(seen[1].atMs > 60000 && seen[1].atMs <= 60000 + 4000);
        QCOMPARE(seen[2].atMs, 100000);
        QCOMPARE(seen[3].atMs, 160000); // second 110's peak, held back to a minute after the first
        QVERIFY(seen[0].event.critical && !seen[1].event.critical && seen[2].event.critical);
        // One log line per event; lines[2] is the first peak, stamped with second 100, 02:01:40.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith("Logger 3 terlalu keras sejak 02:00:"), qPrintable(lines[0]));
        QVERIFY2(lines[2].startsWith("Logger 3 memuncak -1.0 dB pada 02:01:40"), qPrintable(lines[2]));
    }

    void loudnessLimits_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<std::optional<int>>("loudAbove");
        QTest::addColumn<int>("loudSeconds");
        QTest::addColumn<std::optional<int>>("peakAbove");
        QTest::addColumn<int>("complaints");
        // No keys and blank keys both turn the limits off without complaint, and LoudSeconds keeps
        // 10.
        QTest::newRow("none: off") << QByteArray() << std::optional<int>() << 10 << std::optional<int>() << 0;
        QTest::newRow("empty: off") << QByteArray("LoudAbove=\nPeakAbove= \n") << std::optional<int>() << 10
                                    << std::optional<int>() << 0;
        QTest::newRow("set") << QByteArray("LoudAbove=-20\nLoudSeconds=5\nPeakAbove=-1\n") << std::optional<int>(-20) << 5
                             << std::optional<int>(-1) << 0;
        // One complaint per bad value: LoudAbove that is no number and PeakAbove=9 read as off,
        // LoudSeconds=0 as 10.
        QTest::newRow("bad: off") << QByteArray("LoudAbove=keras\nLoudSeconds=0\nPeakAbove=9\n") << std::optional<int>()
                                  << 10 << std::optional<int>() << 3;
    }
    void loudnessLimits()
    {
        QFETCH(QByteArray, section);
        QFETCH(std::optional<int>, loudAbove);
        QFETCH(int, loudSeconds);
        QFETCH(std::optional<int>, peakAbove);
        QFETCH(int, complaints);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("config.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The row's text follows the [Alerts] header directly, so each row is a whole section.
        f.write("[Alerts]\n" + section);
        f.close();
        QStringList lines;
        const AlertSettings settings = AlertSettings::load(IniFile(f.fileName()), &lines);
        QCOMPARE(settings.LoudAbove, loudAbove);
        QCOMPARE(settings.LoudSeconds, loudSeconds);
        QCOMPARE(settings.PeakAbove, peakAbove);
        QCOMPARE(lines.size(), complaints);
    }

    void badSettingsAreLoggedAndReadAsDefaults()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("config.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // SilenceLevelDb is no number and SilenceSeconds is below 5, so both fall back;
        // StoppedSeconds=45 is accepted, and Command is read trimmed.
        f.write("[Alerts]\nSilenceLevelDb=loud\nSilenceSeconds=2\nStoppedSeconds=45\nCommand= /bin/true  \n");
        f.close();
        AlertCoordinator alerts;
        QStringList lines;
        connect(&alerts, &AlertCoordinator::logLine, this, [&](const QString &l) { lines.append(l); });
        alerts.loadSettings(file);
        QCOMPARE(alerts.settings().SilenceLevelDb, -50);
        QCOMPARE(alerts.settings().SilenceSeconds, 60);
        QCOMPARE(alerts.settings().StoppedSeconds, 45);
        QCOMPARE(alerts.settings().Command, QStringLiteral("/bin/true"));
        // Only the two rejected values are logged, each with its range and the value used instead.
        QCOMPARE(lines, (QStringList{
                            "Pengaturan [Alerts] SilenceLevelDb=loud tidak berlaku (harus bilangan -90 sampai -10), dipakai -50",
                            "Pengaturan [Alerts] SilenceSeconds=2 tidak berlaku (harus bilangan 5 sampai 3600), dipakai 60"}));
    }
};

QTEST_GUILESS_MAIN(tst_AlertCoordinator)
#include "tst_alertcoordinator.moc"
