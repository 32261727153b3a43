#include "platform/CaptureTimeline.h"

#include <QtTest>

namespace {

constexpr int rate = 48000;
constexpr std::int64_t t0 = 1'797'000'000'000'000; // µs since the epoch

// Blocks of 40 ms from `from` for `seconds`, captured at the nominal rate plus
// `ppm` of drift, each seen `late(i)` µs late.
void play(CaptureTimeline &timeline, std::uint64_t from, std::int64_t startUs, int seconds, double ppm,
          const std::function<std::int64_t(int)> &late)
{
    const int blocks = seconds * 25;
    for (int i = 0; i < blocks; ++i) {
        const std::uint64_t position = from + std::uint64_t(i) * 1920;
        const auto elapsed = std::int64_t(double(i) * 40000 * (1 + ppm / 1e6));
        timeline.observe(position, startUs + elapsed + late(i), i == 0);
    }
}

} // namespace

class tst_CaptureTimeline : public QObject
{
    Q_OBJECT

private slots:
    void nothingBeforeTheFirstBlock()
    {
        const CaptureTimeline timeline(rate);
        QVERIFY(!timeline.timeOf(0));
        QVERIFY(!timeline.positionAt(t0));
    }

    // Late readings (a busy machine) do not move the anchor: frames keep
    // following the first at the nominal rate, so cut files join exactly.
    void jitterKeepsTheAnchor()
    {
        CaptureTimeline timeline(rate);
        play(timeline, 0, t0, 60, 0, [](int i) { return std::int64_t(i % 7) * 9000; });
        QCOMPARE(*timeline.timeOf(0), t0);
        QCOMPARE(*timeline.timeOf(48000 * 59), t0 + 59'000'000);
        QCOMPARE(*timeline.timeOf(48000 * 30 + 24), t0 + 30'000'500);
    }

    // A sound card whose clock runs 500 ppm fast drifts 100 ms in 200 s: past
    // the limit, a new anchor follows it; times before it stay as they were.
    void driftMovesTheAnchorOnward()
    {
        CaptureTimeline timeline(rate);
        play(timeline, 0, t0, 400, -500, [](int) { return 0; });
        QCOMPARE(*timeline.timeOf(0), t0);
        const std::uint64_t late = 48000ull * 399;
        const std::int64_t truth = t0 + std::int64_t(399e6 * (1 - 500e-6));
        QVERIFY2(std::llabs(*timeline.timeOf(late) - truth) <= CaptureTimeline::driftLimitUs + 10000,
                 qPrintable(QString::number(*timeline.timeOf(late) - truth)));
        QCOMPARE(*timeline.timeOf(48000), t0 + 1'000'000);
    }

    // A reconnection after a gap: the ring goes on without the gap, the wall
    // clock did not.
    void reconnectionAnchorsAnew()
    {
        CaptureTimeline timeline(rate);
        play(timeline, 0, t0, 10, 0, [](int) { return 0; });
        const std::uint64_t resumedAt = 48000ull * 10;
        play(timeline, resumedAt, t0 + 14'000'000, 5, 0, [](int) { return 0; });
        QCOMPARE(*timeline.timeOf(resumedAt - 48000), t0 + 9'000'000);
        QCOMPARE(*timeline.timeOf(resumedAt + 48000), t0 + 15'000'000);
        QCOMPARE(timeline.observedUpTo(), resumedAt + 124 * 1920);

        // Moments map back by the latest anchor, to the first frame at or
        // after them, also ahead of what was captured so far.
        QCOMPARE(*timeline.positionAt(t0 + 15'000'000), resumedAt + 48000);
        QCOMPARE(*timeline.positionAt(t0 + 15'000'001), resumedAt + 48001);
        QCOMPARE(*timeline.positionAt(t0 + 13'999'990), resumedAt);
        QCOMPARE(*timeline.positionAt(t0 + 21'000'000), resumedAt + 7 * 48000);
        QCOMPARE(*timeline.positionAt(t0 - 60'000'000), 0u);
    }
};

QTEST_GUILESS_MAIN(tst_CaptureTimeline)
#include "tst_capturetimeline.moc"
