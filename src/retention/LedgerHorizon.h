#pragma once

#include <QDateTime>
#include <QStringList>

#include <optional>

// The newest moment the program's ledgers speak of: where the wall clock
// stood when a file last opened or closed. The clock read at start is judged
// against it.
class LedgerHorizon
{
public:
    // Looks only at the newest ledger of each record folder.
    static std::optional<QDateTime> newest(const QStringList &recordFolders);
};
