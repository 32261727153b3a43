#pragma once

#include <QString>

// A logger as retention sees it at the moment of a request.
struct RetentionLogger
{
    int logger = 0;
    QString recordFolder;
    // What it writes while it is meant to record, 0 otherwise: the disk guard's rate.
    double bytesPerSecond = 0;
};
