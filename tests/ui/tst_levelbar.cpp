/*
 * Tests LevelBar, a segmented level meter, in two ways. Through its numeric API: the input is
 * clamped to the min/max range and clamped again when the range moves, and the displayed position
 * rises at once but falls by a decay fraction of the remaining gap on each update. Through its
 * pixels and paint events: grabAt renders a fresh bar off screen to check which segments are lit
 * and in which hue. WatchedBar shows a bar on screen with a PaintCounter filter, so tests can
 * count repaints, measure their regions and compare the screen to a full grab.
 */
#include "ui/LevelBar.h"

#include <QImage>
#include <QtTest>

#include <limits>

namespace {

// Counts the paint events a widget receives and joins the areas they paint.
class PaintCounter : public QObject
{
public:
    // Paint events seen since the test last set it to 0; tests reset it before each step they
    // judge.
    int paints = 0;
    // Union of every painted region, so the width of a partial repaint can be measured.
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        // Returning false lets the bar still paint itself; the filter only observes.
        return false;
    }
};

// The later figures of 59 segments and about 550 units per segment depend on this width.
constexpr int kWidth = 300;
constexpr int kHeight = 16;

// The brightest pixel within a few pixels of x on the middle row, so that a
// sample never lands on the gap between two segments.
QColor brightestNear(const QImage &image, int x)
{
    QColor best(Qt::black);
    // The middle row keeps the sample away from the bar's top and bottom edges.
    const int y = image.height() / 2;
    // Scans x-4 to x+4, clipped to the image, so x = 0 scans 0 to 4 and x = 299 scans 295 to 299.
    for (int at = qMax(0, x - 4); at <= qMin(image.width() - 1, x + 4); ++at) {
        const QColor colour = image.pixelColor(at, y);
        // Brightness is the HSV value; on a tie the leftmost pixel is kept.
        if (colour.value() > best.value())
            best = colour;
    }
    return best;
}

// A bar on screen whose paint events are counted.
struct WatchedBar
{
    // Declared before the bar, so it is destroyed after it and outlives the bar it filters.
    PaintCounter counter;
    LevelBar bar;

    WatchedBar()
    {
        bar.resize(kWidth, kHeight);
        // Installed before show() so the first paint is counted too.
        bar.installEventFilter(&counter);
        bar.show();
    }
};

QImage grabAt(int position)
{
    LevelBar bar;
    bar.resize(kWidth, kHeight);
    // A single rise on a fresh bar is shown at once, so the grab shows exactly this position.
    bar.setPosition(position);
    return bar.grab().toImage();
}

} // namespace

class TestLevelBar : public QObject
{
    Q_OBJECT

private slots:
    void positionIsClamped_data();
    void positionIsClamped();
    void rangeChangeReclampsLevel();
    void fallDecays_data();
    void fallDecays();
    void fullScaleFallTakesSeveralUpdatesAndArrives();
    void zeroLightsNothing();
    void segmentColours_data();
    void segmentColours();
    void repaintsOnlyWhenLitSegmentsChange_data();
    void repaintsOnlyWhenLitSegmentsChange();
    void partialRepaintsShowWhatAFullPaintShows();
};

void TestLevelBar::positionIsClamped_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expected");

    QTest::newRow("default range, inside") << 0 << 32768 << 12345 << 12345;
    QTest::newRow("default range, above") << 0 << 32768 << 40000 << 32768;
    QTest::newRow("default range, below") << 0 << 32768 << -5 << 0;
    QTest::newRow("default range, int max") << 0 << 32768 << std::numeric_limits<int>::max() << 32768;
    QTest::newRow("offset range, below") << 100 << 200 << 50 << 100;
    QTest::newRow("offset range, above") << 100 << 200 << 250 << 200;
    QTest::newRow("negative range, inside") << -60 << 0 << -20 << -20;
    QTest::newRow("negative range, int min") << -60 << 0 << std::numeric_limits<int>::min() << -60;
}

void TestLevelBar::positionIsClamped()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, position);
    QFETCH(int, expected);

    LevelBar bar;
    // The defaults are 0 to 32768; each row's range replaces them.
    QCOMPARE(bar.minValue(), 0);
    QCOMPARE(bar.maxValue(), 32768);
    bar.setMinValue(min);
    bar.setMaxValue(max);
    bar.setDecay(1.0); // a falling first update would otherwise hide a wrong clamp
    bar.setPosition(position);
    QCOMPARE(bar.position(), expected);
    QCOMPARE(bar.displayedPosition(), expected);
}

void TestLevelBar::rangeChangeReclampsLevel()
{
    LevelBar bar;
    bar.setPosition(30000);
    // Lowering the maximum below the level clamps both the input and the displayed level.
    bar.setMaxValue(1000);
    QCOMPARE(bar.position(), 1000);
    QCOMPARE(bar.displayedPosition(), 1000);

    // A minimum above the maximum drags the maximum along.
    bar.setMinValue(2000);
    QCOMPARE(bar.maxValue(), 2000);
    QCOMPARE(bar.position(), 2000);
    QCOMPARE(bar.displayedPosition(), 2000);
}

void TestLevelBar::fallDecays_data()
{
    QTest::addColumn<double>("decay");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QList<int>>("displayed");

    QTest::newRow("rise shows at once")
        << 0.2 << QList<int>{1000, 30000, 32768} << QList<int>{1000, 30000, 32768};
    // Each fall removes 20% of the gap and the expected values round down: 10000, 8000, 6400,
    // 5120, 4096, then 4096 × 0.8 = 3276.8 shows as 3276.
    QTest::newRow("fall closes a fifth of the gap")
        << 0.2 << QList<int>{10000, 0, 0, 0, 0, 0} << QList<int>{10000, 8000, 6400, 5120, 4096, 3276};
    // Rounding down keeps the fall moving at small gaps and lets it reach 0: 10, 8, 6.4 → 6, 4.8 →
    // 4, 3.2 → 3, 2.4 → 2, 1.6 → 1, 0.8 → 0.
    QTest::newRow("fall arrives exactly")
        << 0.2 << QList<int>{10, 0, 0, 0, 0, 0, 0, 0, 0} << QList<int>{10, 8, 6, 4, 3, 2, 1, 0, 0};
    // The gap is measured to the new level, not to zero: 1000 - 0.2 × 10 = 998, then 998 - 1.6 →
    // 996, then 996 - 1.2 → 994.
    QTest::newRow("fall to a level above zero")
        << 0.2 << QList<int>{1000, 990, 990, 990} << QList<int>{1000, 998, 996, 994};
    // 10000 falls toward 5000 to 9000, then 9000 - 0.2 × 4000 = 8200; 9000 is above 8200, so it
    // shows at once.
    QTest::newRow("rise during a fall")
        << 0.2 << QList<int>{10000, 5000, 5000, 9000} << QList<int>{10000, 9000, 8200, 9000};
    // 40000 is clamped to 32768 before decaying: 32768 × 0.8 = 26214.4 shows as 26214.
    QTest::newRow("clamped peak decays from full scale")
        << 0.2 << QList<int>{40000, 0} << QList<int>{32768, 26214};
    QTest::newRow("decay 0.5")
        << 0.5 << QList<int>{100, 0, 0, 0} << QList<int>{100, 50, 25, 12};
    QTest::newRow("decay 1 falls at once")
        << 1.0 << QList<int>{20000, 100} << QList<int>{20000, 100};
    QTest::newRow("decay 0 holds the peak")
        << 0.0 << QList<int>{500, 0, 0} << QList<int>{500, 500, 500};
}

void TestLevelBar::fallDecays()
{
    QFETCH(double, decay);
    QFETCH(QList<int>, positions);
    QFETCH(QList<int>, displayed);
    QCOMPARE(positions.size(), displayed.size());

    LevelBar bar;
    QCOMPARE(bar.decay(), 0.2);
    bar.setDecay(decay);
    for (qsizetype i = 0; i < positions.size(); ++i) {
        bar.setPosition(positions[i]);
        // position() reports the clamped input whatever the decay; only displayedPosition() lags.
        QCOMPARE(bar.position(), qBound(0, positions[i], 32768));
        QCOMPARE(bar.displayedPosition(), displayed[i]);
    }
}

void TestLevelBar::fullScaleFallTakesSeveralUpdatesAndArrives()
{
    // Fed every 45 ms, a full-scale fall should be visible for about a second
    // or two rather than vanish or linger.
    LevelBar bar;
    bar.setPosition(bar.maxValue());
    int updates = 0;
    // The cap of 1000 updates ends the loop if a fall never reaches 0.
    while (bar.displayedPosition() > 0 && updates < 1000) {
        const int before = bar.displayedPosition();
        bar.setPosition(0);
        QVERIFY2(bar.displayedPosition() < before, "a fall must progress on every update");
        ++updates;
    }
    QCOMPARE(bar.displayedPosition(), 0);
    // 20 to 60 updates at 45 ms each is about 0.9 to 2.7 s.
    QVERIFY2(updates >= 20 && updates <= 60, qPrintable(QString::number(updates)));
}

void TestLevelBar::zeroLightsNothing()
{
    const QImage image = grabAt(0);
    int brightest = 0;
    // Takes the brightest pixel of the whole bar, so any segment that is lit fails the bound.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            brightest = qMax(brightest, image.pixelColor(x, y).value());
    // Unlit segments are visible but well below the darkest lit colour (128).
    QVERIFY2(brightest >= 20 && brightest <= 100, qPrintable(QString::number(brightest)));
}

void TestLevelBar::segmentColours_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("xFraction");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<int>("hue");

    // Expected hues are in HSV degrees: 0 is red, 60 yellow, 120 green.
    QTest::newRow("full scale, right end lit red") << 32768 << 0.98 << true << 0;
    QTest::newRow("full scale, yellow zone lit") << 32768 << 0.72 << true << 60;
    QTest::newRow("full scale, left end lit green") << 32768 << 0.02 << true << 120;
    QTest::newRow("half scale, left end lit green") << 16384 << 0.05 << true << 120;
    QTest::newRow("half scale, right end unlit red") << 16384 << 0.95 << false << 0;
    // Segments light rounded up, so a level of 1 gives (1 × 59 + 32767) / 32768 = 1 segment.
    QTest::newRow("smallest signal lights the first segment") << 1 << 0.01 << true << 120;
    QTest::newRow("low level, yellow zone unlit") << 1000 << 0.72 << false << 60;
    QTest::newRow("low level, right end unlit red") << 1000 << 0.98 << false << 0;
}

void TestLevelBar::segmentColours()
{
    QFETCH(int, position);
    QFETCH(double, xFraction);
    QFETCH(bool, lit);
    QFETCH(int, hue);

    const QImage image = grabAt(position);
    // For example, 0.98 × 300 gives x = 294.
    const QColor colour = brightestNear(image, int(xFraction * image.width()));
    const QString seen = colour.name();
    if (lit)
        QVERIFY2(colour.value() >= 128, qPrintable(seen));
    else
        QVERIFY2(colour.value() >= 20 && colour.value() <= 100, qPrintable(seen));
    // The distance wraps around the colour circle: hue 355 against 0 gives min(355, 5) = 5, within
    // 15.
    const int hueDistance = qAbs(colour.hsvHue() - hue);
    QVERIFY2(qMin(hueDistance, 360 - hueDistance) <= 15, qPrintable(seen));
}

void TestLevelBar::repaintsOnlyWhenLitSegmentsChange_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("repaint");

    // At this width one segment spans about 550 units.
    QTest::newRow("same position again") << 10000 << 10000 << false;
    QTest::newRow("same zero again") << 0 << 0 << false;
    QTest::newRow("same full scale again") << 32768 << 32768 << false;
    // 20 units is far below one segment's span, so the lit count stays the same.
    QTest::newRow("rise within one segment") << 10000 << 10020 << false;
    QTest::newRow("rise across segments") << 1000 << 20000 << true;
    QTest::newRow("decaying fall across segments") << 20000 << 0 << true;
}

void TestLevelBar::repaintsOnlyWhenLitSegmentsChange()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, repaint);

    WatchedBar watched;
    LevelBar &bar = watched.bar;
    PaintCounter &counter = watched.counter;
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setPosition(first);
    // Waits for the first position to be painted before counting starts.
    QTRY_VERIFY(counter.paints > 0);
    QTest::qWait(50); // let any repaint already scheduled go through

    // Counting starts only after the first position has settled, so only the second call's
    // repaints are judged.
    counter.paints = 0;
    bar.setPosition(second);
    // 100 ms gives any repaint the second call schedules time to arrive.
    QTest::qWait(100);
    QCOMPARE(counter.paints > 0, repaint);
}

void TestLevelBar::partialRepaintsShowWhatAFullPaintShows()
{
    WatchedBar watched;
    LevelBar &bar = watched.bar;
    PaintCounter &counter = watched.counter;
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Waits for the first exposure paint, so every count below belongs to a position change.
    QTRY_VERIFY(counter.paints > 0);

    // Rises, a small step and decaying falls, each shown before the next.
    for (const int position : {20000, 32768, 31000, 5000, 5000, 5000, 12000, 0, 0}) {
        counter.paints = 0;
        counter.painted = QRegion();
        // Read before the call, so the lit count is compared with what was shown last.
        const int before = bar.displayedPosition();
        bar.setPosition(position);
        // 59 segments fit this width; rounded up, as the bar lights them.
        const auto lit = [](int level) { return (level * 59 + 32767) / 32768; };
        // Worked example: 31000 lights (1829000 + 32767) / 32768 = 56 segments and 5000 lights 10.
        // A step that changes no segment is skipped, because no paint would arrive for QTRY_VERIFY
        // to see.
        if (lit(bar.displayedPosition()) == lit(before))
            continue;
        QTRY_VERIFY(counter.paints > 0);
        // Gathers any further paint events of the same change into the region before it is
        // measured.
        QTest::qWait(20);
        // A change of a few segments repaints only those segments.
        const int changedSegments = qAbs(lit(bar.displayedPosition()) - lit(before));
        // One segment is about 5 px wide here (300 / 59), so the repainted width may not exceed 5
        // px per changed segment.
        QVERIFY2(counter.painted.boundingRect().width() <= changedSegments * 5,
                 qPrintable(QStringLiteral("%1 -> %2 painted %3 px")
                                .arg(before)
                                .arg(bar.displayedPosition())
                                .arg(counter.painted.boundingRect().width())));
        // grabWindow shows what the partial repaints left on screen, while grab() paints the whole
        // bar afresh. Both are converted to RGB32 because QImage equality also compares formats.
        const QImage shown = bar.screen()->grabWindow(bar.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage full = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), full.size());
        QVERIFY2(shown == full, qPrintable(QStringLiteral("after %1").arg(position)));
    }
}

QTEST_MAIN(TestLevelBar)
#include "tst_levelbar.moc"
