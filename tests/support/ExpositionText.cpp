/*
 * Parses Prometheus text exposition line by line, stopping at the first line that breaks the
 * strict rules and naming it with its number. HELP and TYPE comments fill the helped set and the
 * types map with its order; each sample line is split into key, name and value, its family found
 * by stripping a histogram or counter suffix, and checked against what came before. `current` and
 * `closed` together keep each family's samples contiguous, and family() picks samples back out by
 * name.
 */
#include "support/ExpositionText.h"

#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace {

bool parseValue(const QString &text, double *value)
{
    if (text == QLatin1String("+Inf") || text == QLatin1String("Inf"))
        *value = std::numeric_limits<double>::infinity();
    else if (text == QLatin1String("-Inf"))
        *value = -std::numeric_limits<double>::infinity();
    else if (text == QLatin1String("NaN"))
        *value = std::numeric_limits<double>::quiet_NaN();
    else {
        bool ok = false;
        *value = text.toDouble(&ok);
        return ok;
    }
    return true;
}

} // namespace

ExpositionText ExpositionText::parse(const QByteArray &text)
{
    ExpositionText result;
    // Empty text is well formed; any other text must end in a line feed, so the last piece of the
    // split is empty and skipped.
    if (!text.isEmpty() && !text.endsWith('\n')) {
        result.error = QStringLiteral("no line feed at the end");
        return result;
    }
    static const QRegularExpression nameRe(QStringLiteral("^[a-zA-Z_:][a-zA-Z0-9_:]*$"));
    QSet<QString> helped;
    QSet<QString> closed; // families whose samples ended
    QString current;
    int number = 0;
    for (const QByteArray &raw : text.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw);
        // Sets the error from the 1-based line number and the line's text and returns the result
        // as it stands, samples parsed so far included.
        const auto fail = [&](const QString &why) {
            result.error = QStringLiteral("line %1: %2: %3").arg(number).arg(why, line);
            return result;
        };
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("# HELP ")) || line.startsWith(QLatin1String("# TYPE "))) {
            // After the seven-character prefix the first word is the family name, and at least one
            // more word must follow.
            const QStringList parts = line.mid(7).split(u' ');
            const QString name = parts.value(0);
            if (!nameRe.match(name).hasMatch() || parts.size() < 2)
                return fail(QStringLiteral("bad comment"));
            if (line.startsWith(QLatin1String("# HELP "))) {
                if (helped.contains(name))
                    return fail(QStringLiteral("second HELP"));
                helped.insert(name);
            } else {
                if (result.types.contains(name))
                    return fail(QStringLiteral("second TYPE"));
                result.types.insert(name, parts.value(1));
                result.order.append(name);
            }
            continue;
        }
        if (line.startsWith(u'#'))
            continue;
        const qsizetype brace = line.indexOf(u'{');
        const qsizetype space = line.indexOf(u' ');
        qsizetype end = space;
        // Labels count only when a brace comes before the first space: in `a{x="1 2"} 3` the first
        // space sits inside the value, so the scan below finds the real end.
        if (brace >= 0 && (space < 0 || brace < space)) {
            // Labels: name="value" pairs, the values with \\, \" and \n escaped.
            qsizetype i = brace + 1;
            bool inValue = false;
            for (; i < line.size(); ++i) {
                const QChar c = line.at(i);
                if (inValue && c == u'\\') {
                    const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
                    if (next != u'\\' && next != u'"' && next != u'n')
                        return fail(QStringLiteral("bad escape"));
                    ++i;
                } else if (c == u'"') {
                    // A quote toggles in and out of a value, so a brace inside a value does not
                    // close the labels.
                    inValue = !inValue;
                } else if (!inValue && c == u'}') {
                    break;
                }
            }
            if (i >= line.size())
                return fail(QStringLiteral("unclosed labels"));
            // Just past the closing brace, where the one space before the value must stand.
            end = i + 1;
            if (end >= line.size() || line.at(end) != u' ')
                return fail(QStringLiteral("no value"));
        }
        if (end < 0)
            return fail(QStringLiteral("no value"));
        const QString key = line.left(end);
        const QString name = key.left(brace >= 0 && brace < end ? brace : end);
        if (!nameRe.match(name).hasMatch())
            return fail(QStringLiteral("bad name"));
        // Exactly one word must follow, so a trailing time stamp makes two and fails.
        const QStringList rest = line.mid(end + 1).split(u' ', Qt::SkipEmptyParts);
        if (rest.size() != 1)
            return fail(QStringLiteral("a time stamp or no value"));
        double value = 0;
        if (!parseValue(rest.at(0), &value))
            return fail(QStringLiteral("bad value"));
        // A counter's samples and a histogram's carry suffixes of their family's name.
        QString family = name;
        // A name with its own TYPE is its family; otherwise `req_bucket` belongs to `req` when
        // `req` has a TYPE.
        if (!result.types.contains(family)) {
            for (const QString &suffix : {QStringLiteral("_bucket"), QStringLiteral("_sum"), QStringLiteral("_count")})
                if (name.endsWith(suffix) && result.types.contains(name.chopped(suffix.size())))
                    family = name.chopped(suffix.size());
        }
        if (!result.types.contains(family) || !helped.contains(family))
            return fail(QStringLiteral("sample without HELP and TYPE"));
        // On each change of family the one left is closed; meeting a closed family again means its
        // samples were split.
        if (family != current) {
            if (closed.contains(family))
                return fail(QStringLiteral("family split"));
            if (!current.isEmpty())
                closed.insert(current);
            current = family;
        }
        if (result.samples.contains(key))
            return fail(QStringLiteral("sample twice"));
        result.samples.insert(key, value);
    }
    return result;
}

// Matches the bare name or the name followed by labels, so `req` does not pick up `req_sum`.
QMap<QString, double> ExpositionText::family(const QString &name) const
{
    QMap<QString, double> found;
    for (auto it = samples.constBegin(); it != samples.constEnd(); ++it)
        if (it.key() == name || it.key().startsWith(name + u'{'))
            found.insert(it.key(), it.value());
    return found;
}
