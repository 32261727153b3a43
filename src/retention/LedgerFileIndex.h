#pragma once

#include "recording/LedgerIndex.h"

// The ledger files themselves: a file is listed when its day's ledger has an
// open or a close line of the logger naming it (a file whose close line was
// lost to a crash is still the logger's own).
class LedgerFileIndex : public LedgerIndex
{
public:
    QSet<QString> filesOf(const QString &ledgerFile, int logger) const override;
};
