/*
 * Converts one file's loudness figures for one minute to and from a single compact JSON line, and
 * names the day's log file. of() copies a meter's Figures into a line. toJson() rounds each figure
 * to one decimal or writes null, and adds true_peak only when it was measured. fromJson() goes
 * through LedgerLine::objectOf, requires a logger, file and minute, and reads the figures back,
 * treating null or non-numbers as missing.
 */
#include "LoudnessLine.h"

#include "recording/LedgerLine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

LoudnessLine LoudnessLine::of(int logger, const QString &file, const QDateTime &minute,
                              const LoudnessMeter::Figures &figures, bool truePeakMeasured)
{
    LoudnessLine line;
    line.logger = logger;
    line.file = file;
    line.minute = minute;
    line.integrated = figures.integrated;
    line.momentaryMax = figures.momentaryMax;
    line.shortTermMax = figures.shortTermMax;
    line.samplePeak = figures.samplePeak;
    line.truePeakMeasured = truePeakMeasured;
    line.truePeak = figures.truePeak;
    return line;
}

QJsonValue LoudnessLine::jsonValue(std::optional<double> figure)
{
    // Rounds to one decimal on the way out, so -23.46 becomes -234.6, then -235, then -23.5.
    return figure ? QJsonValue(std::round(*figure * 10) / 10) : QJsonValue();
}

std::optional<double> LoudnessLine::number(const QJsonValue &value)
{
    // Qt keeps every JSON number as a double, so an integer such as 0 still reads back. A missing
    // key gives an undefined value and so nothing.
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

QString LoudnessLine::fileName(const QDate &day)
{
    return QStringLiteral("loudness-%1.jsonl").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

QByteArray LoudnessLine::toJson() const
{
    QJsonObject object{{QStringLiteral("logger"), logger},
                       {QStringLiteral("file"), file},
                       {QStringLiteral("minute"), LedgerLine::isoTime(minute)},
                       {QStringLiteral("integrated"), jsonValue(integrated)},
                       {QStringLiteral("momentary_max"), jsonValue(momentaryMax)},
                       {QStringLiteral("short_term_max"), jsonValue(shortTermMax)},
                       {QStringLiteral("sample_peak"), jsonValue(samplePeak)}};
    // Only the key's presence tells fromJson that true peak was measured, so a measured but silent
    // file writes "true_peak": null.
    if (truePeakMeasured)
        object.insert(QStringLiteral("true_peak"), jsonValue(truePeak));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<LoudnessLine> LoudnessLine::fromJson(const QByteArray &json, QString *error)
{
    auto failed = [error](const QString &why) -> std::optional<LoudnessLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // A failure here returns straight away without going through failed(), so the error text is
    // whatever objectOf left.
    const std::optional<QJsonObject> object = LedgerLine::objectOf(json, error);
    if (!object)
        return std::nullopt;
    const QJsonObject &o = *object;
    LoudnessLine line;
    const QJsonValue logger = o.value(QStringLiteral("logger"));
    line.logger = logger.toInt();
    line.file = o.value(QStringLiteral("file")).toString();
    line.minute = QDateTime::fromString(o.value(QStringLiteral("minute")).toString(), Qt::ISODateWithMs);
    // logger.toInt() alone cannot tell a missing logger from a bad one, so the raw value must also
    // be a number. An unparsable or missing minute gives an invalid QDateTime, which is caught
    // here too.
    if (!logger.isDouble() || line.logger <= 0 || line.file.isEmpty() || !line.minute.isValid())
        return failed(QStringLiteral("logger, file atau minute tidak ada"));
    line.integrated = number(o.value(QStringLiteral("integrated")));
    line.momentaryMax = number(o.value(QStringLiteral("momentary_max")));
    line.shortTermMax = number(o.value(QStringLiteral("short_term_max")));
    line.samplePeak = number(o.value(QStringLiteral("sample_peak")));
    // contains() is true even for a null value, so a measured but silent true peak keeps
    // truePeakMeasured set while truePeak stays empty.
    line.truePeakMeasured = o.contains(QStringLiteral("true_peak"));
    line.truePeak = number(o.value(QStringLiteral("true_peak")));
    return line;
}
