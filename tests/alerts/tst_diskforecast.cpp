/*
 * Table-driven check of DiskForecast. Each row feeds three samples a minute apart with fixed free
 * space and the growth seen in each minute, then compares the resulting level and hours left. The
 * rows cover the Ok, Low and Critical bands at 1 MB a minute, and no growth at all, which gives -1
 * hours. They also cover a minute with no growth after a minute with some, which keeps the earlier
 * rate, and under 1 MB free, which is Full whatever the rate.
 */
#include "alerts/DiskForecast.h"

#include <QTest>

using Level = DiskForecast::Level;
// Registers Level so it can be stored in a test data column.
Q_DECLARE_METATYPE(Level)

class tst_DiskForecast : public QObject
{
    Q_OBJECT

private slots:
    void levels_data()
    {
        constexpr qint64 MB = 1024 * 1024;
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("grownFirstMinute");
        QTest::addColumn<qint64>("grownSecondMinute");
        QTest::addColumn<Level>("expected");
        QTest::addColumn<double>("hours");

        // 1 MB a minute is 60 MB an hour.
        QTest::newRow("a day and more") << 1500 * MB << MB << MB << Level::Ok << 25.0;
        // 1380 MB at 60 MB an hour is 23 hours, which is under a day, so Low.
        QTest::newRow("under a day warns") << 1380 * MB << MB << MB << Level::Low << 23.0;
        // 114 MB at 60 MB an hour is 1.9 hours, which is under two, so Critical.
        QTest::newRow("under two hours alerts") << 114 * MB << MB << MB << Level::Critical << 1.9;
        QTest::newRow("nothing written yet") << 100 * MB << qint64(0) << qint64(0) << Level::Ok << -1.0;
        QTest::newRow("a pause keeps the last rate") << 114 * MB << MB << qint64(0) << Level::Critical << 1.9;
        QTest::newRow("under a megabyte is full") << MB - 1 << qint64(0) << qint64(0) << Level::Full << -1.0;
    }

    void levels()
    {
        QFETCH(qint64, available);
        QFETCH(qint64, grownFirstMinute);
        QFETCH(qint64, grownSecondMinute);
        QFETCH(Level, expected);
        QFETCH(double, hours);
        DiskForecast forecast;
        // The first look only sets where growth is counted from.
        forecast.sample(0, available, 999999999);
        // Sample times are milliseconds, so these two later samples fall one and two minutes after
        // the first.
        forecast.sample(60000, available, grownFirstMinute);
        forecast.sample(120000, available, grownSecondMinute);
        QCOMPARE(forecast.level(), expected);
        // Hours are compared within 0.01; -1 stands for no forecast.
        QVERIFY2(qAbs(forecast.hoursLeft() - hours) < 0.01, qPrintable(QString::number(forecast.hoursLeft())));
    }
};

QTEST_GUILESS_MAIN(tst_DiskForecast)
#include "tst_diskforecast.moc"
