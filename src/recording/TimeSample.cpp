#include "TimeSample.h"

#include "platform/Clock.h"

TimeSample TimeSample::SampleClock()
{
    QDateTime now = Clock::current().now();
    const QTime t = now.time();
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return {now, t.hour(), t.minute(), t.second()};
}
