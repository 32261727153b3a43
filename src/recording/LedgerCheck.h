#pragma once

#include "recording/LedgerDay.h"

#include <QList>
#include <QString>

// Holds a logger's ledger of a day against the files on disk: every file the
// ledger names must be there, decode to its frame count within one codec
// frame and keep its hash; every file of the logger's name form in the date
// folder must be in the ledger.
class LedgerCheck
{
public:
    enum class Fault {
        BadLine,       // a ledger line that could not be read
        Missing,       // named by the ledger, not on disk
        LengthDiffers, // decodes to another length than its frames
        HashDiffers,
        NotClosed,     // opened and never closed (and not the one recording now)
        Unknown,       // on disk in the logger's name form, not in the ledger
    };
    struct Finding
    {
        Fault fault;
        QString file; // relative name, or the ledger's path
        QString detail;
    };

    // Of a day whose ledger was read (LedgerDay::unreadable empty). A last
    // record with no close line is the one recording now when
    // `lastMayBeRecording` (the day is today), and is left alone.
    static QList<Finding> run(const LedgerDay &day, bool lastMayBeRecording);

    // Frames of one coded frame of the file's codec, by its extension.
    static qint64 codecFrame(const QString &file);
    static QString faultKey(Fault fault);
};
