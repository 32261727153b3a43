#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <sys/statvfs.h>

// A tmpfs of `size` (as mount(8) takes it: "96k", "400m") on `path` for the
// test's life, where the machine lets the test mount one; unmounted whatever
// happens to the test.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &path, const QByteArray &size)
        : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, QByteArray("size=" + size).constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return QFile::decodeName(m_path); }
    qint64 freeBytes() const
    {
        struct statvfs vfs{};
        ::statvfs(m_path.constData(), &vfs);
        return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    }

    // Appends `bytes` to the file; false when the disk refused part of it.
    static bool append(const QString &file, qint64 bytes)
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(64 * 1024, 'a');
        for (qint64 left = bytes; left > 0; left -= block.size())
            if (f.write(block.constData(), qMin<qint64>(left, block.size())) != qMin<qint64>(left, block.size()))
                return false;
        return true;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};
