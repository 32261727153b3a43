#pragma once

#include "recording/LedgerReader.h"
#include "recording/LedgerRecord.h"

#include <QDate>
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
    LedgerReader::Result ledger; // read only when it exists
    QList<LedgerRecord> records; // the logger's

    static LedgerDay load(const QString &recordFolder, int folderMode, int logger, const QDate &day);

    // Full path of a file named as in a row ("2026-12-12/2_14-00-00.mp3").
    QString pathOf(const QString &file) const { return recordFolder + QLatin1Char('/') + file; }
};
