#pragma once

#include "recording/LedgerReader.h"
#include "recording/LedgerRecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// One logger's ledger of one day, as found in its record folder.
struct LedgerDay
{
    QString recordFolder;
    QString dateFolder;
    QString ledgerPath;
    int logger = 0;
    QDate day;
    int folderMode = 0;
    bool ledgerExists = false;
    // Why there is no ledger to go by (no record or date folder, no ledger, or
    // one that cannot be read), for the operator; empty when it was read. A
    // ledger with no line of the logger was read: the logger recorded nothing.
    QString unreadable;
    LedgerReader::Result ledger; // read only when it exists
    QList<LedgerRecord> records; // the logger's, in the order of their starts (startOf)

    static LedgerDay load(const QString &recordFolder, int folderMode, int logger, const QDate &day);

    // When the file's audio starts: its open line's first sample or, for a
    // file that opened before its first sample came, its close line's.
    // Invalid when neither knows.
    static QDateTime startOf(const LedgerRecord &record);

    // Full path of a file named as in a row ("2026-12-12/2_14-00-00.mp3").
    QString pathOf(const QString &file) const { return recordFolder + QLatin1Char('/') + file; }
};
