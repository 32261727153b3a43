#pragma once

#include <QHash>
#include <QString>

// Keeps messages from turning into a storm: per subject (a logger's silence,
// a disk, ...) it remembers the state last announced and when. A return to
// Quiet (a condition's end) goes through at once; any other new state only
// once a minute has passed since the previous message, so a condition that
// comes back and goes again within that minute is never announced. Used on
// the main thread.
class AlertGate
{
public:
    static constexpr qint64 MinGapMs = 60000;
    // The state of a subject nothing has been said about.
    static constexpr int Quiet = 0;

    // Called with the subject's present state, as often as it is known
    // (at least once a second). True when that state is to be announced now;
    // it then counts as announced.
    bool pass(const QString &subject, int state, qint64 nowMs);

private:
    struct Entry
    {
        int state = Quiet;
        qint64 atMs = 0;
        bool any = false;
    };
    QHash<QString, Entry> m_entries;
};
