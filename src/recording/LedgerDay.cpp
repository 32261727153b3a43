/*
 * Works out where a logger's day lives, reads its ledger only when the file exists and orders the
 * logger's records by startOf. It then sets unreadable from the first of four checks that fails,
 * so callers test that one field before relying on ledger and records.
 */
#include "LedgerDay.h"

#include "recording/LedgerWriter.h"
#include "recording/RecordingName.h"

#include <QFileInfo>

#include <algorithm>

LedgerDay LedgerDay::load(const QString &recordFolder, int folderMode, int logger, const QDate &day)
{
    LedgerDay d;
    d.recordFolder = recordFolder;
    d.dateFolder = recordFolder + QLatin1Char('/') + RecordingName::dateFolder(day, folderMode == 0);
    d.ledgerPath = LedgerWriter::pathFor(d.dateFolder, day);
    d.logger = logger;
    d.day = day;
    d.folderMode = folderMode;
    d.ledgerExists = QFileInfo::exists(d.ledgerPath);
    if (d.ledgerExists) {
        d.ledger = LedgerReader::read(d.ledgerPath);
        d.records = LedgerRecord::ofLogger(d.ledger.lines, logger);
        // Files that opened before their first sample came sort by the time their close line knows.
        std::stable_sort(d.records.begin(), d.records.end(), [](const LedgerRecord &a, const LedgerRecord &b) {
            const QDateTime aStart = startOf(a);
            const QDateTime bStart = startOf(b);
            // Records with a valid start come first, ascending; those without go after. The stable
            // sort keeps ledger order among equal starts and among all invalid ones.
            if (aStart.isValid() != bStart.isValid())
                return aStart.isValid();
            return aStart.isValid() && aStart < bStart;
        });
    }
    // Checks run from the record folder inward, so only the first missing piece is named.
    if (!QFileInfo(recordFolder).isDir())
        d.unreadable = QStringLiteral("folder rekaman %1 tidak ada").arg(recordFolder);
    else if (!QFileInfo(d.dateFolder).isDir())
        d.unreadable = QStringLiteral("folder tanggal %1 tidak ada").arg(d.dateFolder);
    else if (!d.ledgerExists)
        d.unreadable = QStringLiteral("catatan %1 tidak ada").arg(d.ledgerPath);
    else if (!d.ledger.opened)
        d.unreadable = QStringLiteral("catatan %1 tidak dapat dibaca: %2").arg(d.ledgerPath, d.ledger.error);
    return d;
}

QDateTime LedgerDay::startOf(const LedgerRecord &record)
{
    // The close line's first sample is used only when the open line lacks one; with no close, the
    // open line's possibly invalid value is returned.
    if (!record.open.firstSample.isValid() && record.close)
        return record.close->firstSample;
    return record.open.firstSample;
}
