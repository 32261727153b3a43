#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A logger's record folder as the clip tool reads it: only what really lies
// in it. The record folder is taken where its path leads (the operator may
// have made it a link); below it, a date folder or a file that is a symbolic
// link, or anything but a folder or a regular file, counts as absent. Each
// step goes through the handle of the folder above it, so nothing swapped
// for a link meanwhile is followed. A recording stays open while this
// lives, and ffprobe and ffmpeg read it through that handle: the very file
// that was checked, whatever its name leads to by then.
class ClipFolder
{
public:
    explicit ClipFolder(const QString &recordFolder);
    ~ClipFolder();
    ClipFolder(const ClipFolder &) = delete;
    ClipFolder &operator=(const ClipFolder &) = delete;

    // The regular files of `dateFolder`, by name; none when it is not a folder of its own here.
    QStringList files(const QString &dateFolder) const;
    // The whole of the regular file `name` of `dateFolder`; empty when there is none or it cannot be read.
    QByteArray read(const QString &dateFolder, const QString &name) const;
    // What a child process opens to read the regular file `name` of
    // `dateFolder` ("/proc/self/fd/N"); empty when there is none.
    QString open(const QString &dateFolder, const QString &name);

private:
    int openFile(const QString &dateFolder, const QString &name) const;
    int openDateFolder(const QString &dateFolder) const;

    int m_fd = -1;
    std::vector<int> m_kept;
};
