/*
 * Reads the program's clock to the whole second, and finds where a moment's minute or hour began.
 */
#include "TimeSample.h"

#include "platform/Clock.h"

TimeSample TimeSample::SampleClock()
{
    QDateTime now = Clock::current().now();
    const QTime t = now.time();
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return {now, t.hour(), t.minute(), t.second()};
}

qint64 TimeSample::startMs(const QDateTime &time, bool wholeHour)
{
    const QTime t = time.time();
    // At 14:05:09.250 the minute began 9250 ms earlier, the hour 309250 ms earlier.
    const qint64 into = (wholeHour ? t.minute() * 60000LL : 0) + t.second() * 1000LL + t.msec();
    return time.toMSecsSinceEpoch() - into;
}
