#pragma once

#include <QString>

#include <optional>

// Whether the wall clock can be trusted to tell a recording's age. Retention
// deletes by dates, so a clock set two years ahead by a typing slip would
// make it delete the whole legal year. The clock is in doubt after it stepped
// more than StepToleranceMs against the monotonic clock during a run, or when
// at start it reads earlier than the newest ledger line or more than
// StartAheadMs after it. The doubt ends when the operator confirms the clock
// or when it comes back to where it should be.
//
// Plain class: the caller gives it both clocks' readings.
class ClockWatch
{
public:
    static constexpr qint64 StepToleranceMs = 5 * 60 * 1000;
    static constexpr qint64 StartAheadMs = 7LL * 24 * 3600 * 1000;

    enum class Cause { None, Step, BeforeLedger, FarAfterLedger };
    struct Status
    {
        bool trusted = true;
        Cause cause = Cause::None;
        qint64 sinceMs = 0; // wall time at which the doubt began
        qint64 movedMs = 0; // how far the clock read from where it should (ahead > 0)
    };
    enum class Change { None, Doubted, Trusted };

    // At start; `newestLedgerMs` is the newest line of the program's ledgers, if any.
    Change start(qint64 wallMs, qint64 monotonicMs, std::optional<qint64> newestLedgerMs);
    // As often as the clock is used for a decision.
    Change observe(qint64 wallMs, qint64 monotonicMs);
    // The operator says the clock is right now.
    Change confirm(qint64 wallMs, qint64 monotonicMs);

    const Status &status() const { return m_status; }
    // "maju 730 hari 1 jam dari catatan rekaman terakhir" and the like.
    static QString describe(const Status &status);
    // When the doubt began, as the operator reads it: "13-12-2028 09:59:58".
    static QString sinceText(const Status &status);

private:
    // The wall clock should read `wallMs` at `monotonicMs`, from `below`
    // under to `above` over it.
    void anchor(qint64 wallMs, qint64 monotonicMs, qint64 below, qint64 above);
    void trustFrom(qint64 wallMs, qint64 monotonicMs);

    bool m_started = false;
    // Where the wall clock should read at m_anchorMonotonic, and how far
    // below and above that it may.
    qint64 m_anchorMonotonic = 0;
    qint64 m_anchorWall = 0;
    qint64 m_below = StepToleranceMs;
    qint64 m_above = StepToleranceMs;
    Status m_status;
};
