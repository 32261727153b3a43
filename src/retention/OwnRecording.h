#pragma once

#include <QDateTime>
#include <QString>

#include <sys/types.h>

// A file a logger wrote, as a scan of its record folder found it.
struct OwnRecording
{
    int logger = 0;
    QString recordFolder;
    QString dateFolder; // "2026-12-12" or "2026-12"
    QString fileName;   // "1_14-00-00.mp3"
    QDateTime startAt;  // from the names, never from the file's times
    qint64 bytes = 0;
    dev_t device = 0;
    ino_t inode = 0;

    QString relativeName() const { return dateFolder + QLatin1Char('/') + fileName; }
    QString fullPath() const { return recordFolder + QLatin1Char('/') + relativeName(); }
};
