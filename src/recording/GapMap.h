#pragma once

#include "recording/LedgerRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The stretches of a logger's day that no recording covers, and why, from its
// ledger: a gap takes its reason from how the file before it ended. Audio a
// file lost to ring overruns shows as a gap inside it.
class GapMap
{
public:
    enum class Reason {
        NoRecord,      // nothing earlier in the ledger says why
        Stopped,       // the operator (or a schedule) stopped the logger
        HourlyCut,     // a cut into the next file that did not join up
        EncoderDied,
        SourceLost,
        Shutdown,      // program not running: it was closed
        Recovered,     // program not running: it crashed or lost power
        Unclosed,      // program not running: a file opened with no close line
        RingOverrun,   // audio lost inside a file
    };
    struct Gap
    {
        QDateTime from;
        QDateTime to;
        Reason reason = Reason::NoRecord;
        QString after; // the file before the gap (or holding it); empty when none
        qint64 ms() const { return from.msecsTo(to); }
    };

    // Shorter differences are the rounding of first-sample times to whole milliseconds.
    static constexpr qint64 toleranceMs = 2;

    // Gaps between `from` and `until` (the day's end, or now for today), from
    // records in the order of their starts (LedgerDay::startOf). Records may
    // begin before `from`: the day before's tell whether the day starts with
    // a gap, and why. A last record with no close line counts as recording up
    // to `until` when `lastMayBeRecording`; any other record with no close
    // covers what it measured (LedgerRecord::measuredFrames), or nothing.
    static QList<Gap> build(const QList<LedgerRecord> &records, const QDateTime &from, const QDateTime &until,
                            bool lastMayBeRecording);

    // A stable word for scripts, e.g. "program-not-running".
    static QString reasonKey(Reason reason);
    // What an operator reads.
    static QString reasonText(Reason reason);
};
