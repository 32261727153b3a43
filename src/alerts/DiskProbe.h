#pragma once

#include "alerts/DiskForecast.h"

#include <QHash>
#include <QList>
#include <QString>

// Looks at the filesystems that hold the record folders: loggers whose
// folders lie on one filesystem share its room and its forecast. Folders are
// grouped by the device number of the filesystem (st_dev). May wait on a slow
// or hung filesystem, so the program calls it from a thread of its own, one
// call at a time.
class DiskProbe
{
public:
    struct Target
    {
        int logger = 0;
        QString folder; // the logger's record folder (created later when missing)
        QString file;   // the file it writes now; empty when it writes none
    };

    struct Report
    {
        quint64 device = 0;
        QList<int> loggers; // ascending
        QString folder;     // the first of their folders
        QString mountpoint; // where the filesystem is mounted
        DiskForecast forecast;
    };

    QList<Report> probe(const QList<Target> &targets, qint64 nowMs);

private:
    QHash<quint64, DiskForecast> m_forecasts;
    QHash<QString, qint64> m_fileSizes; // as of the previous look
};
