// When the wall clock is trusted to tell a recording's age: steps against the
// monotonic clock during a run, the clock at start against the ledgers, and
// the ways a doubt ends.
#include "retention/ClockWatch.h"

#include <QtTest>

namespace {

constexpr qint64 Minute = 60 * 1000;
constexpr qint64 Day = 24 * 60 * Minute;
// 2026-12-13 10:00 UTC; the monotonic clock starts elsewhere on purpose.
constexpr qint64 Wall = 1797156000000;
constexpr qint64 Mono = 5000;

using Change = ClockWatch::Change;

} // namespace

class TestClockWatch : public QObject
{
    Q_OBJECT

private slots:
    void stepsDuringARun_data()
    {
        QTest::addColumn<qint64>("step");
        QTest::addColumn<bool>("doubted");
        QTest::newRow("4 min ahead: a time service's correction") << 4 * Minute << false;
        QTest::newRow("4 min back") << -4 * Minute << false;
        QTest::newRow("6 min ahead") << 6 * Minute << true;
        QTest::newRow("an hour back") << -60 * Minute << true;
        QTest::newRow("two years ahead") << 730 * Day << true;
    }
    void stepsDuringARun()
    {
        QFETCH(qint64, step);
        QFETCH(bool, doubted);
        ClockWatch watch;
        QCOMPARE(watch.start(Wall, Mono, Wall - Minute), Change::None);
        // An hour of minutes passes; each observation follows the clock.
        for (int m = 1; m <= 60; ++m)
            QCOMPARE(watch.observe(Wall + m * Minute, Mono + m * Minute), Change::None);
        const qint64 wall = Wall + 61 * Minute + step;
        const qint64 mono = Mono + 61 * Minute;
        QCOMPARE(watch.observe(wall, mono), doubted ? Change::Doubted : Change::None);
        QCOMPARE(watch.status().trusted, !doubted);
        if (!doubted)
            return;
        QCOMPARE(watch.status().cause, ClockWatch::Cause::Step);
        QCOMPARE(watch.status().sinceMs, wall);
        QCOMPARE(watch.status().movedMs, step);
        // Time runs on with the wrong clock: still in doubt, said once.
        QCOMPARE(watch.observe(wall + 10 * Minute, mono + 10 * Minute), Change::None);
        QVERIFY(!watch.status().trusted);
        // Set right again, within the tolerance of where it should be.
        QCOMPARE(watch.observe(Wall + 80 * Minute + 2 * Minute, mono + 19 * Minute), Change::Trusted);
        QVERIFY(watch.status().trusted);
    }

    void smallCorrectionsDoNotAddUp()
    {
        // Ten 4-minute steps, each within the tolerance, come to 40 minutes;
        // each is judged against the last reading, so none is a jump.
        ClockWatch watch;
        watch.start(Wall, Mono, std::nullopt);
        for (int i = 1; i <= 10; ++i)
            QCOMPARE(watch.observe(Wall + i * 5 * Minute, Mono + i * Minute), Change::None);
        QVERIFY(watch.status().trusted);
    }

    void atStartAgainstTheLedgers_data()
    {
        QTest::addColumn<qint64>("newestLedger");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("described");
        QTest::newRow("an hour after the last line") << Wall - 60 * Minute << int(ClockWatch::Cause::None) << QString();
        QTest::newRow("7 days after") << Wall - 7 * Day << int(ClockWatch::Cause::None) << QString();
        QTest::newRow("two years ahead of the last line")
            << Wall - 730 * Day - 90 * Minute << int(ClockWatch::Cause::FarAfterLedger)
            << QStringLiteral("jam sistem 730 hari 1 jam 30 menit setelah catatan rekaman terakhir");
        QTest::newRow("before the last line") << Wall + 3 * Minute << int(ClockWatch::Cause::BeforeLedger)
                                              << QStringLiteral("jam sistem 3 menit lebih awal dari catatan rekaman terakhir");
    }
    void atStartAgainstTheLedgers()
    {
        QFETCH(qint64, newestLedger);
        QFETCH(int, cause);
        QFETCH(QString, described);
        ClockWatch watch;
        const bool doubted = cause != int(ClockWatch::Cause::None);
        QCOMPARE(watch.start(Wall, Mono, newestLedger), doubted ? Change::Doubted : Change::None);
        QCOMPARE(int(watch.status().cause), cause);
        QCOMPARE(ClockWatch::describe(watch.status()), described);
        if (!doubted)
            return;
        QCOMPARE(watch.status().movedMs, Wall - newestLedger);
        QCOMPARE(watch.observe(Wall + Minute, Mono + Minute), Change::None);
        QCOMPARE(watch.confirm(Wall + 2 * Minute, Mono + 2 * Minute), Change::Trusted);
        QVERIFY(watch.status().trusted);
        // Trusted from the confirmed reading on: an ordinary minute later is fine.
        QCOMPARE(watch.observe(Wall + 3 * Minute, Mono + 3 * Minute), Change::None);
        QCOMPARE(watch.confirm(Wall + 4 * Minute, Mono + 4 * Minute), Change::None);
    }

    void aClockAheadAtStartThatIsSetRightIsTrustedAgain()
    {
        // Started two years ahead; the operator then sets the clock to the
        // true time, which lies just after the last ledger line.
        const qint64 lastLine = Wall - 10 * Minute;
        ClockWatch watch;
        QCOMPARE(watch.start(Wall + 730 * Day, Mono, lastLine), Change::Doubted);
        QCOMPARE(watch.observe(Wall + 730 * Day + Minute, Mono + Minute), Change::None);
        QCOMPARE(watch.observe(Wall + 2 * Minute, Mono + 2 * Minute), Change::Trusted);
    }

    void describesStepsBothWays()
    {
        QCOMPARE(ClockWatch::describe({false, ClockWatch::Cause::Step, Wall, -60 * Minute}),
                 QStringLiteral("jam sistem mundur 1 jam"));
        QCOMPARE(ClockWatch::describe({false, ClockWatch::Cause::Step, Wall, 2 * Day + 6 * Minute}),
                 QStringLiteral("jam sistem maju 2 hari 6 menit"));
    }
};

QTEST_GUILESS_MAIN(TestClockWatch)
#include "tst_clockwatch.moc"
