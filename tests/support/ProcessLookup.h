#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

// Process id of another running program whose command line holds `needle`; 0 when none.
inline pid_t pidOf(const QString &needle)
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool ok = false;
        const pid_t pid = it.next().section('/', -1).toInt(&ok);
        if (!ok || pid == getpid())
            continue;
        QFile cmdline(it.filePath() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle.toUtf8()))
            return pid;
    }
    return 0;
}
