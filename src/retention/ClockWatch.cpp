/*
 * Judges the wall clock against an anchor: a wall reading paired with a monotonic one, plus a
 * window below and above it. start, observe and confirm each work out where the wall clock should
 * stand from the anchor plus the monotonic time elapsed since it. Each then updates the anchor and
 * the status and returns only a change of trust. describe and sinceText turn a status into
 * operator text.
 */
#include "ClockWatch.h"

#include <QDateTime>
#include <QStringList>

void ClockWatch::anchor(qint64 wallMs, qint64 monotonicMs, qint64 below, qint64 above)
{
    m_started = true;
    m_anchorMonotonic = monotonicMs;
    m_anchorWall = wallMs;
    m_below = below;
    m_above = above;
}

void ClockWatch::trustFrom(qint64 wallMs, qint64 monotonicMs)
{
    anchor(wallMs, monotonicMs, StepToleranceMs, StepToleranceMs);
    m_status = Status{};
}

ClockWatch::Change ClockWatch::start(qint64 wallMs, qint64 monotonicMs, std::optional<qint64> newestLedgerMs)
{
    const bool wasTrusted = m_status.trusted;
    if (!newestLedgerMs || (wallMs >= *newestLedgerMs && wallMs - *newestLedgerMs <= StartAheadMs)) {
        trustFrom(wallMs, monotonicMs);
        return wasTrusted ? Change::None : Change::Trusted;
    }
    // Anchored on the ledger's time, not the clock's, with the window from 0 below to StartAheadMs
    // above. If the ledger said 10:00 and 20 monotonic minutes pass, observe trusts any reading
    // from 10:20 up to seven days after it.
    anchor(*newestLedgerMs, monotonicMs, 0, StartAheadMs);
    m_status = {false, wallMs < *newestLedgerMs ? Cause::BeforeLedger : Cause::FarAfterLedger, wallMs,
                wallMs - *newestLedgerMs};
    return wasTrusted ? Change::Doubted : Change::None;
}

ClockWatch::Change ClockWatch::observe(qint64 wallMs, qint64 monotonicMs)
{
    if (!m_started) {
        trustFrom(wallMs, monotonicMs);
        return Change::None;
    }
    // Example: anchored at wall 12:00:00 and monotonic 0, at monotonic 60000 the clock should read
    // 12:01:00. A reading of 12:01:02 lies within the 5-minute window; a reading of 12:10:00
    // doubts with movedMs of 9 minutes.
    const qint64 expected = m_anchorWall + (monotonicMs - m_anchorMonotonic);
    const bool inPlace = wallMs >= expected - m_below && wallMs <= expected + m_above;
    if (m_status.trusted) {
        if (inPlace) {
            // Follows the small corrections a time service makes.
            trustFrom(wallMs, monotonicMs);
            return Change::None;
        }
        // The anchor stays: the clock coming back to it ends the doubt.
        m_status = {false, Cause::Step, wallMs, wallMs - expected};
        return Change::Doubted;
    }
    // While in doubt, readings outside the window change nothing, so sinceMs keeps the moment the
    // doubt began.
    if (!inPlace)
        return Change::None;
    trustFrom(wallMs, monotonicMs);
    return Change::Trusted;
}

ClockWatch::Change ClockWatch::confirm(qint64 wallMs, qint64 monotonicMs)
{
    const bool wasTrusted = m_status.trusted;
    trustFrom(wallMs, monotonicMs);
    return wasTrusted ? Change::None : Change::Trusted;
}

QString ClockWatch::sinceText(const Status &status)
{
    return QDateTime::fromMSecsSinceEpoch(status.sinceMs).toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
}

QString ClockWatch::describe(const Status &status)
{
    // Example: movedMs of minus 1501 minutes yields day, hour and minute parts of 1 each. Seconds
    // are dropped, and under a minute only the minute part appears, reading 0, because parts would
    // otherwise be empty.
    const qint64 moved = status.movedMs < 0 ? -status.movedMs : status.movedMs;
    const qint64 minutes = moved / 60000;
    QStringList parts;
    if (minutes >= 24 * 60)
        parts.append(QStringLiteral("%1 hari").arg(minutes / (24 * 60)));
    if (minutes % (24 * 60) >= 60)
        parts.append(QStringLiteral("%1 jam").arg(minutes % (24 * 60) / 60));
    if (minutes % 60 > 0 || parts.isEmpty())
        parts.append(QStringLiteral("%1 menit").arg(minutes % 60));
    const QString amount = parts.join(u' ');
    switch (status.cause) {
    case Cause::Step:
        return QStringLiteral("jam sistem %1 %2").arg(status.movedMs < 0 ? QStringLiteral("mundur") : QStringLiteral("maju"),
                                                      amount);
    case Cause::BeforeLedger:
        return QStringLiteral("jam sistem %1 lebih awal dari catatan rekaman terakhir").arg(amount);
    case Cause::FarAfterLedger:
        return QStringLiteral("jam sistem %1 setelah catatan rekaman terakhir").arg(amount);
    case Cause::None:
        break;
    }
    return QString();
}
