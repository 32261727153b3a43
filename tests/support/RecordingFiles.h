#pragma once

#include <QDirIterator>
#include <QStringList>

#include <algorithm>

// The recordings a logger's folder holds, in name order; its ledgers are left out.
inline QStringList filesOf(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.mp3"), QStringLiteral("*.m4a")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());
    return files;
}
