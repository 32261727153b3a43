#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

// The first-sample moments a day's ledger gives its files, keyed by the file
// as the ledger names it ("2026-12-12/2_14-00-00.mp3"). Lines that are not a
// JSON object with both keys are passed over: a ledger cut short by a crash
// still gives what it holds.
class LedgerStarts
{
public:
    // Adds the lines of one ledger file; a missing file adds nothing.
    void read(const QString &fileName);

    // Invalid when the ledger does not name `file`.
    QDateTime firstSample(const QString &file) const { return m_starts.value(file); }

private:
    QHash<QString, QDateTime> m_starts;
};
