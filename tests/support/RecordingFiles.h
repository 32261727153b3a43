#pragma once

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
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

// The files' bytes one after another: what pass-through encoders wrote of a
// recording cut into them. Empty when one cannot be read.
inline QByteArray joinedContents(const QStringList &files)
{
    QByteArray joined;
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        joined += file.readAll();
    }
    return joined;
}
