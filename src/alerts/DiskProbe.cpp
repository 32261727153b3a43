/*
 * Groups the target folders by the device of their nearest existing folder, so loggers sharing a
 * filesystem share one Report. Each device's DiskForecast is fed its free bytes and the growth of
 * the loggers' current files, measured against the sizes kept in m_fileSizes from the previous
 * probe.
 */
#include "DiskProbe.h"

#include <QDir>
#include <QMap>
#include <QStorageInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// The folder, or the nearest folder above it that exists (where it will be
// made); empty when there is none.
QString existingAncestor(QString path, struct stat *info)
{
    for (;;) {
        // Climbs one folder at a time; at the root, cleanPath of /.. is / again, which ends the
        // climb with nothing found.
        if (::stat(QFile::encodeName(path).constData(), info) == 0)
            return path;
        const QString parent = QDir::cleanPath(path + QStringLiteral("/.."));
        if (parent == path)
            return {};
        path = parent;
    }
}

qint64 availableBytes(const QString &path)
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return 0;
    // Blocks free to unprivileged users times the fragment size; a failed call gives 0, which
    // DiskForecast reads as full.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

} // namespace

QList<DiskProbe::Report> DiskProbe::probe(const QList<Target> &targets, qint64 nowMs)
{
    QMap<quint64, Report> reports;
    QHash<quint64, qint64> grown;
    QHash<QString, qint64> sizes;
    QHash<quint64, QString> existing;
    for (const Target &target : targets) {
        if (target.folder.isEmpty())
            continue;
        const QString folder = QDir::cleanPath(QDir(target.folder).absolutePath());
        struct stat info;
        const QString there = existingAncestor(folder, &info);
        if (there.isEmpty())
            continue;
        const quint64 device = quint64(info.st_dev);
        Report &report = reports[device];
        // The first target on a device fixes its folder and mount point; later ones only add their
        // logger.
        if (report.loggers.isEmpty()) {
            report.device = device;
            report.folder = folder;
            report.mountpoint = QStorageInfo(there).rootPath();
            existing.insert(device, there);
        }
        report.loggers.append(target.logger);

        struct stat file;
        if (!target.file.isEmpty() && ::stat(QFile::encodeName(target.file).constData(), &file) == 0) {
            // A file first seen here began since the previous look.
            const qint64 before = m_fileSizes.value(target.file, 0);
            // Clamped at 0, so a file that shrank adds nothing; 10 MB before and 12 MB now adds 2
            // MB.
            grown[device] += qMax<qint64>(0, qint64(file.st_size) - before);
            sizes.insert(target.file, qint64(file.st_size));
        }
    }
    // Only the files seen now are kept, so the sizes of files no longer current are forgotten.
    m_fileSizes = sizes;

    QList<Report> result;
    for (Report &report : reports) {
        std::sort(report.loggers.begin(), report.loggers.end());
        DiskForecast &forecast = m_forecasts[report.device];
        forecast.sample(nowMs, availableBytes(existing.value(report.device)), grown.value(report.device));
        report.forecast = forecast;
        result.append(report);
    }
    return result;
}
