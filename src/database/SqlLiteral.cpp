/*
 * Builds quoted SQL literals: SQLQuoted doubles each quote and backslash, and SQLDateTime formats
 * a date-time's fields unpadded and quotes the result.
 */
#include "database/SqlLiteral.h"

QString SQLQuoted(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : text) {
        // Example: it's becomes 'it''s'.
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\'))
            quoted += c;
        quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString SQLDateTime(const QDateTime &value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    return SQLQuoted(QStringLiteral("%1-%2-%3 %4:%5:%6")
                         .arg(date.year())
                         .arg(date.month())
                         .arg(date.day())
                         .arg(time.hour())
                         .arg(time.minute())
                         .arg(time.second()));
}
