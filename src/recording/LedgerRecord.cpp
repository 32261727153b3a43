/*
 * Groups one logger's ledger lines into one record per file name, then orders the records by first
 * sample. A file's first line makes its record. A later close line replaces that record's close,
 * and a later open line for a known file is ignored.
 */
#include "LedgerRecord.h"

#include <QHash>

#include <algorithm>

QList<LedgerRecord> LedgerRecord::ofLogger(const QList<LedgerLine> &lines, int logger)
{
    QList<LedgerRecord> records;
    // File name to index in `records`. The indexes stay valid because records are only appended
    // until the sort.
    QHash<QString, qsizetype> byFile;
    for (const LedgerLine &line : lines) {
        if (line.logger != logger)
            continue;
        const auto known = byFile.constFind(line.file);
        if (known == byFile.cend()) {
            byFile.insert(line.file, records.size());
            LedgerRecord record;
            record.open = line;
            // A close line seen first stands for the open too. It is copied with its event set to
            // Open, and its close-only fields stay in the copy.
            record.open.event = LedgerLine::Event::Open;
            if (line.event == LedgerLine::Event::Close)
                record.close = line;
            records.append(record);
        } else if (line.event == LedgerLine::Event::Close) {
            // Of several close lines for one file, the last one wins.
            records[*known].close = line;
        }
    }
    // The stable sort puts known first samples in ascending order ahead of unknown ones. Two
    // unknowns compare false both ways, so they keep ledger order.
    std::stable_sort(records.begin(), records.end(), [](const LedgerRecord &a, const LedgerRecord &b) {
        const bool aKnown = a.open.firstSample.isValid();
        const bool bKnown = b.open.firstSample.isValid();
        if (aKnown != bKnown)
            return aKnown;
        return aKnown && a.open.firstSample < b.open.firstSample;
    });
    return records;
}
