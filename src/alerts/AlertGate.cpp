#include "AlertGate.h"

bool AlertGate::pass(const QString &subject, int state, qint64 nowMs)
{
    Entry &entry = m_entries[subject];
    if (state == entry.state)
        return false;
    // An end is told as it comes; only a beginning (or a change for the
    // worse) waits out the minute after the message before.
    if (state != Quiet && entry.any && nowMs - entry.atMs < MinGapMs)
        return false;
    entry = {state, nowMs, true};
    return true;
}
