#pragma once

#include <QString>

// A logger as retention sees it at the moment of a request.
struct RetentionLogger
{
    int logger = 0;
    QString recordFolder;
    // What it writes now (0 when it does not record): the disk guard's rate.
    double bytesPerSecond = 0;
};
