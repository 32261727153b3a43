/*
 * Feeds SilenceDetector packed level blocks every 45 ms and checks when it turns silent and when
 * it turns back to sound, for several thresholds and hold times. run() walks a clock across a list
 * of steps and records each change that feed() reports. For a silence it records since(), and for
 * an ended silence it records endedAt(). stretchesOfAFile then asks for the silent stretches
 * inside a file's time span, before and after stop() closes the open silence.
 */
#include "alerts/SilenceDetector.h"

#include <QTest>

namespace {

// Every time is a multiple of 45 ms, so expected times are matched within one tick.
constexpr qint64 TickMs = 45; // the window's clock

struct Step
{
    qint64 ms;
    // Packs two channel values into the low and high 16 bits, as Loud shows.
    std::uint32_t level;
};
using Steps = QList<Step>;

struct Change
{
    qint64 atMs;     // when it was seen
    bool silent;
    qint64 sinceMs;  // silence: its start; end: where the sound began
};
using Changes = QList<Change>;

constexpr std::uint32_t Quiet = 0;
// Both channels at 20000.
constexpr std::uint32_t Loud = 20000 | (20000u << 16);

} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Changes)

class tst_SilenceDetector : public QObject
{
    Q_OBJECT

    // Feeds the steps at the clock's rate from 0 ms; every change, and where feeding ended.
    static Changes run(SilenceDetector &detector, const Steps &steps, qint64 *endMs = nullptr)
    {
        Changes changes;
        qint64 t = 0;
        for (const Step &step : steps) {
            // t is never reset between steps, so each step starts at the first tick at or after
            // the previous step's end. For example, 40005 ms of quiet ends exactly at 40005 (889
            // ticks), one loud block takes 40005, and quiet resumes at 40050.
            for (const qint64 end = t + step.ms; t < end; t += TickMs)
                if (detector.feed(step.level, t))
                    changes.append({t, detector.silent(), detector.silent() ? detector.since() : detector.endedAt()});
        }
        if (endMs)
            *endMs = t;
        return changes;
    }

private slots:
    void detection_data()
    {
        QTest::addColumn<int>("thresholdDb");
        QTest::addColumn<int>("holdSeconds");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<Changes>("expected");

        // The first tick at or past 60000 is 60030 (1334 × 45).
        QTest::newRow("quiet past the hold time")
            << -50 << 60 << Steps{{70000, Quiet}} << Changes{{60000, true, 0}};
        QTest::newRow("quiet just short of it")
            << -50 << 60 << Steps{{59900, Quiet}, {10000, Loud}} << Changes{};
        // The loud block restarts the hold from 40050, so silence is due at 100050 and seen at the
        // next tick, 100080.
        QTest::newRow("one loud block starts the hold again")
            << -50 << 60 << Steps{{40005, Quiet}, {TickMs, Loud}, {70000, Quiet}} << Changes{{100080, true, 40050}};
        // Sound starts at 70020 (1556 ticks), and after 5 s of it, at 75020, the silence is
        // reported over, with since 70020.
        QTest::newRow("five seconds of sound clear it")
            << -50 << 60 << Steps{{70020, Quiet}, {10000, Loud}} << Changes{{60030, true, 0}, {75020, false, 70020}};
        // 4950 ms of sound is under the 5 s needed, so the silence stays. The 6000 ms of sound
        // starting at 83970 ends it at 88970.
        QTest::newRow("shorter sound does not")
            << -50 << 60 << Steps{{70020, Quiet}, {4950, Loud}, {9000, Quiet}, {6000, Loud}}
            << Changes{{60030, true, 0}, {88970, false, 83970}};
        // A level of 103 in one channel stays below the -50 dBFS threshold, while 104 (next row)
        // reaches it.
        QTest::newRow("just below -50 dBFS is silent")
            << -50 << 60 << Steps{{61000, 103}} << Changes{{60030, true, 0}};
        QTest::newRow("at -50 dBFS is sound") << -50 << 60 << Steps{{61000, 104}} << Changes{};
        // The same 104 in the high channel alone still counts as sound.
        QTest::newRow("one loud channel is sound") << -50 << 60 << Steps{{61000, 104u << 16}} << Changes{};
        // With a 10 s hold, the first tick at or past 10000 is 10035.
        QTest::newRow("a threshold of -30 dBFS and 10 s")
            << -30 << 10 << Steps{{11000, 1000 | (1000u << 16)}} << Changes{{10035, true, 0}};
    }

    void detection()
    {
        QFETCH(int, thresholdDb);
        QFETCH(int, holdSeconds);
        QFETCH(Steps, steps);
        QFETCH(Changes, expected);
        SilenceDetector detector(thresholdDb, holdSeconds);
        const Changes changes = run(detector, steps);
        QCOMPARE(changes.size(), expected.size());
        for (qsizetype i = 0; i < changes.size(); ++i) {
            // The first block at or past each boundary sees it.
            QVERIFY2(changes[i].atMs >= expected[i].atMs && changes[i].atMs < expected[i].atMs + TickMs,
                     qPrintable(QString::number(changes[i].atMs)));
            QCOMPARE(changes[i].silent, expected[i].silent);
            // since and endedAt may differ from the expected value by less than one tick.
            QVERIFY2(qAbs(changes[i].sinceMs - expected[i].sinceMs) < TickMs, qPrintable(QString::number(changes[i].sinceMs)));
        }
    }

    void stretchesOfAFile()
    {
        SilenceDetector detector(-50, 60);
        qint64 end = 0;
        // Silent 0..70 s, sound 70..80 s, silent again from 80 s on (blocks fall 45 ms apart).
        run(detector, {{70020, Quiet}, {9990, Loud}, {65025, Quiet}}, &end);
        QVERIFY(detector.silent());
        const QList<SilenceDetector::Stretch> inFile = detector.stretches(30000, end);
        QCOMPARE(inFile.size(), 2);
        // The first stretch is clipped to the window's start at 30000 and ends where the sound
        // began.
        QCOMPARE(inFile[0], (SilenceDetector::Stretch{30000, 70020}));
        // The second silence is still open, so its stretch runs to the window's end.
        QCOMPARE(inFile[1].startMs, 80010);
        QCOMPARE(inFile[1].endMs, end);
        // A silence not yet held long enough is no stretch; one that ended stays.
        QVERIFY(detector.stretches(75000, 79000).isEmpty());
        // stop() closes the open silence at end and reports a change; afterwards the stretch ends
        // at end even when the window reaches past it.
        QVERIFY(detector.stop(end));
        QCOMPARE(detector.stretches(0, end + 60000).last(), (SilenceDetector::Stretch{80010, end}));
    }
};

QTEST_GUILESS_MAIN(tst_SilenceDetector)
#include "tst_silencedetector.moc"
