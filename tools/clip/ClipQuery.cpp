/*
 * Splits the query on '&' and keeps each key's value only if the key is known and the value uses
 * the allowed characters. It then checks the key set and passes the three values to
 * ClipRange::check.
 */
#include "ClipQuery.h"

#include <QMap>
#include <QRegularExpression>

QString ClipQuery::parse(const QByteArray &query, ClipRange *range, bool *fillGaps)
{
    static const QRegularExpression pair(QStringLiteral("^(logger|from|to|gaps)=([0-9A-Za-z:%-]*)$"));
    const QString gaps = QStringLiteral("gaps");
    QMap<QString, QString> values;
    for (const QByteArray &part : query.split('&')) {
        const QRegularExpressionMatch match = pair.match(QString::fromLatin1(part));
        // An empty query splits into one empty part, which fails the pattern.
        if (!match.hasMatch() || values.contains(match.captured(1)))
            return UnknownText;
        QString value = match.captured(2);
        // Any other '%' escape stays as written, so ClipRange::check refuses it.
        value.replace(QStringLiteral("%3A"), QStringLiteral(":"), Qt::CaseInsensitive);
        values.insert(match.captured(1), value);
    }
    *fillGaps = values.contains(gaps);
    if (values.size() != (*fillGaps ? 4 : 3) || (*fillGaps && values.value(gaps) != QStringLiteral("silence")))
        return UnknownText;
    return ClipRange::check(values.value(QStringLiteral("logger")), values.value(QStringLiteral("from")),
                            values.value(QStringLiteral("to")), range);
}
