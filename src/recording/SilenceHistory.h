#pragma once

#include <QJsonArray>

class QDateTime;

// The silences heard on a logger, for the close line of its files; the
// alerts implement it once they watch the levels.
class SilenceHistory
{
public:
    virtual QJsonArray silentStretches(int logger, const QDateTime &start, const QDateTime &end) const = 0;

protected:
    ~SilenceHistory() = default;
};
