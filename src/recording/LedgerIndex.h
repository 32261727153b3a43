#pragma once

#include <QSet>
#include <QString>

// What a day's ledger lists. Retention asks it before deleting a file of a day
// that has a ledger; the program binds it to the ledger's reader.
class LedgerIndex
{
public:
    virtual ~LedgerIndex() = default;

    // The files of `logger` that the ledger file `ledgerFile` has a line for,
    // as the ledger names them (relative to the record folder, "/"-separated).
    // A line that cannot be read lists nothing. Called from the retention and
    // archive threads, never at once for the same file.
    virtual QSet<QString> filesOf(const QString &ledgerFile, int logger) const = 0;
};
