#pragma once

#include <QDateTime>
#include <QString>

// One message about a condition that began or ended, as every channel of
// delivery gets it.
struct AlertEvent
{
    QString name;     // silence, silence-end, stopped, resumed, loud, loud-end, peak, disk-low, disk-full, disk-ok, clock, clock-ok
    QString loggers;  // "2", or "1, 3" for a disk the loggers share or the clock
    QDateTime since;  // when the condition began (or, for an end, ended)
    QString summary;  // a short title
    QString message;  // the whole sentence, in Indonesian
    bool critical = false; // an alert rather than a warning or an all-clear
};
