/*
 * Deletes loggers' own recordings in one synchronous pass, by age first and then by the disk guard
 * per filesystem. pass builds a Folder for each logger with a usable folder, groups the Folders by
 * device, thins each sorted deletable list by age, hands each device's group to guardDevice and
 * ends with summary lines. Every deletion must pass mayDelete and goes through removeOne, which
 * shrinks the scan and counts into the Folder's Summary. tellShortage uses the hooks'
 * toldShortages set so that a shortage's start and its end are each logged once across passes.
 */
#include "RetentionPass.h"

#include "app/LoggerNumbers.h"
#include "retention/ArchiveRecord.h"
#include "retention/RecordFolder.h"

#include <QLocale>
#include <QMap>

#include <memory>

// One logger's state within a pass: scanned tells guardDevice whether scan is already filled, and
// removed sums the deletions by age and by the guard together.
struct RetentionPass::Folder
{
    RetentionLogger logger;
    std::unique_ptr<RecordFolder> folder;
    RecordFolder::Scan scan;
    bool scanned = false;
    Summary removed;
};

RetentionPass::RetentionPass(RetentionSettings settings, Hooks hooks)
    : m_settings(std::move(settings))
    , m_hooks(std::move(hooks))
{
}

QString RetentionPass::sizeText(qint64 bytes)
{
    // One decimal in Qt's traditional 1024-based units with Indonesian separators, so 1536 bytes
    // gives "1,5 KB".
    return QLocale(QLocale::Indonesian).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void RetentionPass::run(const QList<RetentionLogger> &loggers, const QDate &today)
{
    pass(loggers, today, true);
}

void RetentionPass::guard(const QList<RetentionLogger> &loggers, const QDate &today)
{
    pass(loggers, today, false);
}

bool RetentionPass::mayDelete(const OwnRecording &file) const
{
    // With ArchiveRequired set, a file may go only when an archive hook is present and reports its
    // full path as archived; without that hook nothing goes.
    return !m_settings.ArchiveRequired || (m_hooks.archive && m_hooks.archive->archived(file.fullPath()));
}

bool RetentionPass::removeOne(Folder &f, qsizetype index)
{
    const OwnRecording file = f.scan.deletable.at(index);
    QString reason;
    const RecordFolder::Removal removal = f.folder->remove(file, &reason);
    if (removal == RecordFolder::Removal::Kept) {
        m_hooks.log(QStringLiteral("Retensi: %1 tidak dapat dihapus (%2)").arg(file.fullPath(), reason));
        return false;
    }
    // Any outcome other than Kept takes the entry off the list, so the same index now names the
    // next file. Only Removed counts toward the summary and the removed hook, while pace runs for
    // both outcomes.
    f.scan.deletable.removeAt(index);
    if (removal == RecordFolder::Removal::Removed) {
        ++f.removed.files;
        f.removed.bytes += file.bytes;
        if (m_hooks.removed)
            m_hooks.removed();
    }
    if (m_hooks.pace)
        m_hooks.pace();
    return true;
}

void RetentionPass::pass(const QList<RetentionLogger> &loggers, const QDate &today, bool byAge)
{
    std::vector<std::unique_ptr<Folder>> folders;
    // Folders that share a filesystem are guarded together; a device of 0 joins no group, so the
    // guard never acts on it.
    QMap<dev_t, QList<Folder *>> byDevice;
    for (const RetentionLogger &logger : loggers) {
        // A logger without a folder, or with the root as its folder, has
        // nothing retention may judge.
        if (logger.recordFolder.isEmpty() || logger.recordFolder == QLatin1String("/"))
            continue;
        auto f = std::make_unique<Folder>();
        f->logger = logger;
        f->folder = std::make_unique<RecordFolder>(logger.logger, logger.recordFolder);
        if (byAge) {
            f->scan = f->folder->scan(*m_hooks.ledger);
            f->scanned = true;
            for (const QString &line : std::as_const(f->scan.problems))
                m_hooks.log(line);
        }
        if (f->folder->device() != 0)
            byDevice[f->folder->device()].append(f.get());
        folders.push_back(std::move(f));
    }

    const int days = m_settings.deleteAfterDays();
    if (byAge && days > 0) {
        // Example: with 400 days, a file started 401 days before today is older than the cutoff
        // and goes, while one started exactly 400 days before has the cutoff's date and stays.
        const QDate cutoff = today.addDays(-days);
        for (const auto &f : folders) {
            for (qsizetype i = 0; i < f->scan.deletable.size();) {
                const OwnRecording &file = f->scan.deletable.at(i);
                if (file.startAt.date() >= cutoff)
                    break; // oldest first: the rest are younger
                // i moves on only when the file stays; a true removeOne shortens the list, so i
                // already names the next file.
                if (!mayDelete(file) || !removeOne(*f, i))
                    ++i;
            }
        }
    }

    if (m_settings.DiskGuard) {
        for (const QList<Folder *> &onDevice : std::as_const(byDevice))
            guardDevice(onDevice, today);
    }

    for (const auto &f : folders) {
        if (!byAge) {
            if (f->removed.files > 0)
                m_hooks.log(QStringLiteral("Penjaga disk logger %1: %2 file (%3) dihapus")
                                .arg(f->logger.logger)
                                .arg(f->removed.files)
                                .arg(sizeText(f->removed.bytes)));
            continue;
        }
        // Keeping everything needs no hourly word, unless the guard had to act.
        if (!f->scan.opened || (days == 0 && f->removed.files == 0))
            continue;
        // The oldest kept day is the earlier of the scan's oldestUnlisted and the first remaining
        // deletable file, or "-" when neither is valid.
        QDate oldest = f->scan.oldestUnlisted;
        if (!f->scan.deletable.isEmpty()) {
            const QDate first = f->scan.deletable.first().startAt.date();
            if (!oldest.isValid() || first < oldest)
                oldest = first;
        }
        m_hooks.log(QStringLiteral("Retensi logger %1: %2 file (%3) dihapus, hari tertua yang disimpan %4")
                        .arg(f->logger.logger)
                        .arg(f->removed.files)
                        .arg(sizeText(f->removed.bytes),
                             oldest.isValid() ? oldest.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("-")));
    }
}

void RetentionPass::guardDevice(QList<Folder *> folders, const QDate &today)
{
    double rate = 0;
    for (const Folder *f : folders)
        rate += f->logger.bytesPerSecond;
    // Example: two loggers at 16000 bytes/s make a rate of 32000, so low is 230400000 bytes and
    // target is 691200000.
    const qint64 low = qint64(rate * GuardLowHours * 3600);
    const qint64 target = qint64(rate * GuardTargetHours * 3600);
    // All these folders share one filesystem, so the first one's free space stands for all of
    // them; a negative value ends the guard without a word.
    qint64 free = folders.first()->folder->freeBytes();
    if (free < 0)
        return;
    if (rate <= 0 || free >= low) {
        tellShortage(folders, free, low, false);
        return;
    }

    const QDate floor = today.addDays(-m_settings.MinimumDays);
    for (Folder *f : folders) {
        if (!f->scanned) {
            f->scan = f->folder->scan(*m_hooks.ledger);
            f->scanned = true;
            for (const QString &line : std::as_const(f->scan.problems))
                m_hooks.log(line);
        }
    }
    // Oldest first across the loggers: each scan is sorted, so the next file
    // is the oldest head among the folders.
    while (free < target) {
        Folder *oldest = nullptr;
        qsizetype oldestIndex = 0;
        // In each folder the candidate is the first allowed file before the floor, stepping over
        // files not yet archived; the candidate with the earliest startAt across all folders wins.
        for (Folder *f : folders) {
            for (qsizetype i = 0; i < f->scan.deletable.size(); ++i) {
                const OwnRecording &file = f->scan.deletable.at(i);
                if (file.startAt.date() >= floor)
                    break;
                if (!mayDelete(file))
                    continue;
                if (!oldest || file.startAt < oldest->scan.deletable.at(oldestIndex).startAt) {
                    oldest = f;
                    oldestIndex = i;
                }
                break;
            }
        }
        if (!oldest)
            break;
        if (!removeOne(*oldest, oldestIndex))
            oldest->scan.deletable.removeAt(oldestIndex); // said why; not tried again this pass
        free = folders.first()->folder->freeBytes();
    }
    tellShortage(folders, free, low, free < low);
}

// The first short pass logs and marks the device, a later pass with room logs the end and unmarks
// it, and the passes between stay silent; the shortage hook is called on every short pass.
void RetentionPass::tellShortage(const QList<Folder *> &folders, qint64 free, qint64 low, bool isShort)
{
    const dev_t device = folders.first()->folder->device();
    QSet<dev_t> *told = m_hooks.toldShortages;
    const bool wasTold = told && told->contains(device);
    if (!isShort && !wasTold)
        return;
    QList<int> loggers;
    for (const Folder *f : folders)
        loggers.append(f->logger.logger);
    if (!isShort) {
        told->remove(device);
        m_hooks.log(QStringLiteral("Penjaga disk: sisa ruang %1 cukup lagi (logger %2)")
                        .arg(sizeText(free), LoggerNumbers::list(loggers)));
        return;
    }
    if (!wasTold) {
        m_hooks.log(QStringLiteral("Penjaga disk: sisa ruang %1 di bawah %2 jam rekaman dan tidak ada rekaman yang boleh "
                                   "dihapus (logger %3)")
                        .arg(sizeText(free))
                        .arg(GuardLowHours)
                        .arg(LoggerNumbers::list(loggers)));
        if (told)
            told->insert(device);
    }
    if (m_hooks.shortage)
        m_hooks.shortage({loggers, free, low});
}
