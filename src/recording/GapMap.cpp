/*
 * Walks a logger's ledger records in start order, keeping the latest time any record covers and
 * the reason the file before it ended. Each stretch from that time to the next start becomes a gap
 * with that reason. Each stretch a closed file lost inside itself becomes a ring-overrun gap.
 * Every gap is clipped to the asked window, dropped when not longer than the tolerance, and sorted
 * by start, and the two reason tables turn gaps into script words and operator text.
 */
#include "GapMap.h"

#include "recording/LedgerDay.h"

#include <algorithm>

namespace {

// Maps a close line's end to the reason of the gap that follows it; an end value outside the
// switch falls back to NoRecord.
GapMap::Reason reasonAfter(LedgerLine::Ended ended)
{
    switch (ended) {
    case LedgerLine::Ended::Stop: return GapMap::Reason::Stopped;
    case LedgerLine::Ended::Hour: return GapMap::Reason::HourlyCut;
    case LedgerLine::Ended::EncoderDied: return GapMap::Reason::EncoderDied;
    case LedgerLine::Ended::SourceLost: return GapMap::Reason::SourceLost;
    case LedgerLine::Ended::Shutdown: return GapMap::Reason::Shutdown;
    case LedgerLine::Ended::Recovered: return GapMap::Reason::Recovered;
    }
    return GapMap::Reason::NoRecord;
}

// Frames to milliseconds, truncated; a rate of zero or below gives 0, so the stretch collapses
// onto its start.
qint64 msOf(qint64 frames, int rate)
{
    return rate > 0 ? frames * 1000 / rate : 0;
}

} // namespace

QList<GapMap::Gap> GapMap::build(const QList<LedgerRecord> &records, const QDateTime &from,
                                 const QDateTime &until, bool lastMayBeRecording)
{
    QList<Gap> gaps;
    // Clips each candidate to [from, until]; one of toleranceMs or less, or one lying wholly
    // outside the window (b not after a), is dropped.
    auto addGap = [&](const QDateTime &start, const QDateTime &end, Reason reason, const QString &after) {
        const QDateTime a = std::max(start, from);
        const QDateTime b = std::min(end, until);
        if (a.msecsTo(b) > toleranceMs)
            gaps.append({a, b, reason, after});
    };

    // covered only grows through std::max below, so a record nested inside an earlier, longer one
    // never pulls it back; records from the day before can push it past from.
    QDateTime covered = from;
    Reason pending = Reason::NoRecord;
    QString previous;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const LedgerRecord &record = records.at(i);
        const QDateTime start = LedgerDay::startOf(record);
        // A record with no known start is skipped outright and changes neither the pending reason
        // nor the previous file.
        if (!start.isValid())
            continue;
        addGap(covered, start, pending, previous);
        QDateTime end = start;
        if (record.close) {
            const LedgerLine &close = *record.close;
            // Lost stretches sit between the frames that were written.
            qint64 lostBefore = 0;
            // Stretch offsets count written frames only, so the frames lost earlier are added
            // back. At 48000 Hz, stretches (48000, 24000) and (96000, 48000) give gaps at 1000 ms
            // lasting 500 ms and at 2500 ms lasting 1000 ms.
            for (const LedgerLine::Stretch &stretch : close.lost) {
                const QDateTime at = start.addMSecs(msOf(stretch.first + lostBefore, close.rate));
                addGap(at, at.addMSecs(msOf(stretch.second, close.rate)), Reason::RingOverrun, close.file);
                lostBefore += stretch.second;
            }
            end = start.addMSecs(close.spanMs());
            pending = reasonAfter(close.ended);
        } else if (i == records.size() - 1 && lastMayBeRecording) {
            end = until;
        } else {
            // Without measuredFrames, end stays at start: the record covers nothing and the time
            // up to the next start counts as Unclosed.
            end = start.addMSecs(msOf(record.measuredFrames.value_or(0), record.open.rate));
            pending = Reason::Unclosed;
        }
        covered = std::max(covered, end);
        previous = record.open.file;
    }
    addGap(covered, until, pending, previous);
    // Overrun gaps of overlapping records need not be appended in start order, hence the sort.
    std::sort(gaps.begin(), gaps.end(), [](const Gap &a, const Gap &b) { return a.from < b.from; });
    return gaps;
}

QString GapMap::reasonKey(Reason reason)
{
    switch (reason) {
    case Reason::NoRecord: return QStringLiteral("no-record");
    case Reason::Stopped: return QStringLiteral("stopped");
    case Reason::HourlyCut: return QStringLiteral("hour");
    case Reason::EncoderDied: return QStringLiteral("encoder-died");
    case Reason::SourceLost: return QStringLiteral("source-lost");
    case Reason::Shutdown:
    case Reason::Recovered:
    // The three program-not-running reasons share one key; only reasonText tells them apart.
    case Reason::Unclosed: return QStringLiteral("program-not-running");
    case Reason::RingOverrun: return QStringLiteral("ring-overrun");
    }
    return {};
}

QString GapMap::reasonText(Reason reason)
{
    switch (reason) {
    case Reason::NoRecord: return QStringLiteral("tidak ada catatan sebelumnya");
    case Reason::Stopped: return QStringLiteral("rekaman dihentikan");
    case Reason::HourlyCut: return QStringLiteral("pergantian jam tidak bersambung");
    case Reason::EncoderDied: return QStringLiteral("encoder mati");
    case Reason::SourceLost: return QStringLiteral("sumber audio hilang");
    case Reason::Shutdown: return QStringLiteral("program tidak berjalan (ditutup)");
    case Reason::Recovered: return QStringLiteral("program tidak berjalan (berhenti mendadak, dipulihkan)");
    case Reason::Unclosed: return QStringLiteral("program tidak berjalan (berkas dibuka tanpa ditutup)");
    case Reason::RingOverrun: return QStringLiteral("audio hilang (encoder tertinggal)");
    }
    return {};
}
