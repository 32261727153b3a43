#pragma once

#include <QDateTime>

// A reading of the clock to the whole second.
struct TimeSample
{
    QDateTime time;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // Fills a sample from the program's clock, dropping the milliseconds.
    static TimeSample SampleClock();
    // When the minute of `time` began, or with `wholeHour` its hour, in ms since the epoch.
    static qint64 startMs(const QDateTime &time, bool wholeHour);
};
