/*
 * Gives close lines to files that a day's ledger shows opened and never closed. recover loads the
 * day's ledger through LedgerDay and turns an unreadable ledger or a bad line into complaints. For
 * each record without a close it removes the file's unfinished copy, measures the file, appends
 * the close line through the writer and collects it for the caller. Each close line is a copy of
 * its open line with measured frames and hash, and no losses.
 */
#include "LedgerRecovery.h"

#include "recording/AudioFileMeasure.h"
#include "recording/LedgerDay.h"
#include "recording/RecordingName.h"

#include <QFileInfo>

LedgerLine LedgerRecovery::closeFromFile(const LedgerLine &open, const QString &path, LedgerLine::Ended ended)
{
    // Copying the open line keeps the logger, file, encoder, command, rate, channels and first
    // sample.
    LedgerLine close = open;
    close.event = LedgerLine::Event::Close;
    // A file that is absent or cannot be decoded counts as 0 frames.
    close.frames = AudioFileMeasure::decodedFrames(path).value_or(0);
    // Losses cannot be known after the fact, so none are recorded.
    close.lostFrames = 0;
    close.lost.clear();
    close.ended = ended;
    close.sha256 = AudioFileMeasure::sha256(path);
    return close;
}

QList<LedgerLine> LedgerRecovery::recover(const QString &recordFolder, int folderMode, int logger, const QDate &day,
                                          LedgerWriter &writer, QStringList *complaints)
{
    const LedgerDay ledger = LedgerDay::load(recordFolder, folderMode, logger, day);
    // A ledger that does not exist is no complaint; only one that exists and cannot be read is.
    // `complaints` must be non-null.
    if (ledger.ledgerExists && !ledger.ledger.opened)
        complaints->append(QStringLiteral("Catatan rekaman %1 tidak dapat dibaca: %2").arg(ledger.ledgerPath, ledger.ledger.error));
    // Bad lines are reported one by one, and the lines that parsed are still used.
    for (const LedgerReader::BadLine &bad : ledger.ledger.bad)
        complaints->append(QStringLiteral("Catatan rekaman %1 baris %2 rusak, dilewati: %3")
                               .arg(ledger.ledgerPath)
                               .arg(bad.number)
                               .arg(bad.reason));
    QList<LedgerLine> closed;
    for (const LedgerRecord &record : ledger.records) {
        if (record.close)
            continue;
        const QString path = ledger.pathOf(record.open.file);
        // A missing file still gets its close line with 0 frames, so the next start does not find
        // it open again.
        if (!QFileInfo::exists(path))
            complaints->append(QStringLiteral("Berkas %1 tidak ada; dicatat tertutup dengan panjang 0, tanpa baris log rekaman.").arg(path));
        RecordingName::removeUnfinishedCopy(path);
        const LedgerLine close = closeFromFile(record.open, path, LedgerLine::Ended::Recovered);
        // The writer reports a failure only the first time for each file. The close line is
        // returned either way, so its row can still be corrected.
        if (const auto failure = writer.append(ledger.dateFolder, day, close))
            complaints->append(*failure);
        closed.append(close);
    }
    return closed;
}
