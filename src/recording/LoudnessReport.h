#pragma once

#include "recording/LedgerLine.h"
#include "recording/LedgerReader.h"
#include "recording/LoudnessLine.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// A logger's day of loudness, hour by hour, from the minute lines of its
// loudness log and the close lines of its ledger: each hour's and the day's
// integrated loudness (the minutes' gated as BS.1770 gates its blocks), the
// loudness range of the hour's files (the day's: the highest of them), the
// highest short-term loudness and peak, and how many minutes lay above and
// below the target's band. A report, not a check: minutes outside the band
// are counted, nothing more.
class LoudnessReport
{
public:
    struct Row
    {
        int hour = -1; // 0-23; -1 for the whole day
        int minutes = 0;
        std::optional<double> integrated;
        std::optional<double> range;
        std::optional<double> shortTermMax;
        std::optional<double> peak;
        int above = 0;
        int below = 0;
    };

    struct Read
    {
        bool opened = false;
        QString error;
        QList<LoudnessLine> lines;
        QList<LedgerReader::BadLine> bad;
    };
    // Reads a loudness log line by line; a line that is not a loudness line is reported and skipped.
    static Read read(const QString &path);

    // The rows of `logger`'s lines of `day` (its hours in order), then the day's.
    static QList<Row> build(int logger, const QDate &day, const QList<LoudnessLine> &minutes,
                            const QList<LedgerLine> &ledger, int target, int tolerance);
    // BS.1770's gating over whole minutes: minutes above -70 LUFS, then
    // those within 10 LU of their mean, averaged by energy. Nothing when
    // none passes.
    static std::optional<double> integrated(const QList<double> &minuteLoudness);

    // Aligned, one row a line, headed, in Indonesian.
    static QString table(const QList<Row> &rows);
    static QByteArray json(int logger, const QDate &day, int target, int tolerance, const QList<Row> &rows);
};
