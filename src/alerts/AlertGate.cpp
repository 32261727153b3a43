#include "AlertGate.h"

bool AlertGate::pass(const QString &subject, int state, qint64 nowMs)
{
    Entry &entry = m_entries[subject];
    if (state == entry.state || (entry.any && nowMs - entry.atMs < MinGapMs))
        return false;
    entry = {state, nowMs, true};
    return true;
}

int AlertGate::announced(const QString &subject) const
{
    return m_entries.value(subject).state;
}
