#pragma once

#include "recording/LedgerLine.h"
#include "recording/LedgerWriter.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Start-up after a crash or a power cut: files that a ledger shows opened and
// never closed are measured from themselves (a crash-safe file plays up to its
// last written frame) and get their close line.
class LedgerRecovery
{
public:
    // A close line for the file of `open`, measured from the file at `path`:
    // its decoded frames, no known losses, its hash.
    static LedgerLine closeFromFile(const LedgerLine &open, const QString &path, LedgerLine::Ended ended);

    // Closes, with ended "recovered", every file of `logger` in the ledger of
    // `day` that opened and never closed, appending the close lines through
    // `writer`, and answers them (the rows to correct: file, frames / rate).
    // Complaints (a ledger or file that cannot be read or written) go to
    // `complaints`. Call it before the logger records again; it blocks while
    // it decodes (a few seconds per hour of audio).
    static QList<LedgerLine> recover(const QString &recordFolder, int folderMode, int logger, const QDate &day,
                                     LedgerWriter &writer, QStringList *complaints);
};
