#pragma once

#include "recording/LedgerLine.h"

#include <QList>

#include <optional>

// A recording as one logger's ledger knows it: its open line and, once it
// closed, its close line.
struct LedgerRecord
{
    LedgerLine open;
    std::optional<LedgerLine> close;
    // For a record with no close: what the file on disk decodes to, when measured.
    std::optional<qint64> measuredFrames;

    // The logger's records in `lines`, paired by file name, in the order of
    // their first samples (files with no known first sample keep ledger order,
    // last). A close line with no open line stands for both.
    static QList<LedgerRecord> ofLogger(const QList<LedgerLine> &lines, int logger);
};
