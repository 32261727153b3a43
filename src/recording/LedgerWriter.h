#pragma once

#include "recording/LedgerLine.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <optional>

// Appends lines to the ledgers beside the recordings. Each line goes out in a
// single write() to a file opened for appending, so writers of several loggers
// sharing one ledger never break each other's lines, and is synced to the disk
// before append() returns: a power cut keeps every line that was reported
// written. Nothing already written is ever rewritten; a last line a power cut
// tore off short is left alone on its own line.
//
// Threads: one writer per thread (the engine's, the main thread).
class LedgerWriter
{
public:
    // ledger-YYYY-MM-DD.jsonl
    static QString fileName(const QDate &day);
    // The ledger of `day` in a date folder.
    static QString pathFor(const QString &dateFolder, const QDate &day);

    // Appends the line to the ledger of `day` (the day the file's name gives)
    // in `dateFolder`. On failure, answers an activity-log text the first time
    // a line of this recording (line.file) fails, and nothing afterwards, so an
    // unwritable folder is reported once per file; recording goes on regardless.
    std::optional<QString> append(const QString &dateFolder, const QDate &day, const LedgerLine &line);

    // The single append without the once-per-file bookkeeping; false and `error` on failure.
    static bool appendLine(const QString &path, const QByteArray &line, QString *error);

    // A system error number (errno) of reading or writing a ledger, as the operator reads it.
    static QString errorText(int error);

private:
    QSet<QString> m_failedFiles;
};
