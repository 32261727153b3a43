#pragma once

#include <QList>
#include <QString>

// How every message, alert and log line names several loggers.
class LoggerNumbers
{
public:
    // "1, 2, 3, 4", in the order given; "" for none.
    static QString list(const QList<int> &loggers);
};
