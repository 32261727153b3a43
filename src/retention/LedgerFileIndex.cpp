/*
 * Reads the whole ledger on each call and returns the set of file names on the given logger's
 * lines.
 */
#include "LedgerFileIndex.h"

#include "recording/LedgerReader.h"

QSet<QString> LedgerFileIndex::filesOf(const QString &ledgerFile, int logger) const
{
    QSet<QString> files;
    for (const LedgerLine &line : LedgerReader::read(ledgerFile).lines) {
        if (line.logger == logger)
            files.insert(line.file);
    }
    return files;
}
