#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A stretch of a clip's range that no recording covers, and why, as the clip
// tool names it on standard error, one line each, and its CGI passes it on.
struct ClipGap
{
    // Past this many bytes a web server takes a header line for a broken answer.
    static constexpr int HeaderBytesAtMost = 4000;

    QDateTime From;
    QDateTime To;
    QString Key;  // the reason's stable word, e.g. "stopped"
    QString Text; // the reason as an operator reads it

    qint64 ms() const { return From.msecsTo(To); }

    // "celah 2026-12-12T14:00:20.000 sampai 2026-12-12T14:01:00.000, stopped: rekaman dihentikan"
    QString line() const;
    // The gaps named by the lines of `text` (the tool's standard error); other lines are passed over.
    static QList<ClipGap> readAll(const QByteArray &text);
    // "14:00:20.000-14:01:00.000 stopped;14:30:00.000-14:30:00.500 ring-overrun": local
    // clock times (the range is at most 3 hours, so its dates tell the day).
    // Gaps that would not fit in HeaderBytesAtMost are counted at the end as "+N".
    static QByteArray header(const QList<ClipGap> &gaps);
};
