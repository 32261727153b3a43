#pragma once

#include "recording/LedgerLine.h"

#include <QList>
#include <QString>

class QIODevice;

// Reads a ledger line by line. A line that is not a ledger line (hand-edited,
// or cut short by a power loss) is reported with its number and skipped;
// every other line is kept.
class LedgerReader
{
public:
    struct BadLine
    {
        int number = 0; // 1-based
        QString reason;
    };
    struct Result
    {
        bool opened = false; // false: the file could not be read (`error` says why)
        QString error;
        QList<LedgerLine> lines;
        QList<BadLine> bad;
    };

    static Result read(const QString &path);
    static Result read(QIODevice &device);
};
