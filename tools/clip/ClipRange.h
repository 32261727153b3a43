#pragma once

#include <QDateTime>
#include <QString>

// A clip's logger and local times, as the clip tool and its CGI take them:
// times exactly "YYYY-MM-DDTHH:MM:SS" of a real local moment, the end after
// the start and at most three hours later.
struct ClipRange
{
    static constexpr int MaxSeconds = 3 * 3600;
    static inline const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

    int Logger = 0;
    QDateTime From;
    QDateTime To;

    // A local moment in exactly the time format; invalid otherwise.
    static QDateTime parseTime(const QString &text);

    // Empty when the three values make a clip, else the plain Indonesian
    // sentence that says what is wrong.
    static QString check(const QString &logger, const QString &from, const QString &to, ClipRange *range);

    // "logger2_2026-12-12_14-23-05_2026-12-12_14-30-00": the clip's file
    // name without extension.
    QString baseName() const;
};
