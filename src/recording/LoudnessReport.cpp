/*
 * Reads a day's loudness log into LoudnessLine values, folds the minute lines into hourly rows and
 * a closing day row, and renders the rows as an aligned text table or indented JSON. read() does
 * not stop at a bad line; it records each one with its line number. For each of the 24 local
 * hours, build() scans every minute line and skips hours with no lines. It takes each hour's
 * loudness range from the ledger's Close lines. The day row, with hour -1, is appended last, and
 * table() and json() pick it out by that negative hour.
 */
#include "LoudnessReport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace {

QString figure(std::optional<double> value)
{
    // One decimal, or "-" when the figure is missing.
    return value ? QString::number(*value, 'f', 1) : QStringLiteral("-");
}

} // namespace

LoudnessReport::Read LoudnessReport::read(const QString &path)
{
    Read result;
    QFile file(path);
    // When the file will not open, opened stays false, error holds Qt's text, and the result has
    // no lines.
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.opened = true;
    int number = 0;
    while (!file.atEnd()) {
        // trimmed() strips the line ending. Blank lines still advance number, so reported numbers
        // match the file's own line numbers.
        const QByteArray line = file.readLine().trimmed();
        ++number;
        if (line.isEmpty())
            continue;
        QString why;
        if (const std::optional<LoudnessLine> parsed = LoudnessLine::fromJson(line, &why))
            result.lines.append(*parsed);
        else
            result.bad.append({number, why});
    }
    return result;
}

std::optional<double> LoudnessReport::integrated(const QList<double> &minuteLoudness)
{
    std::vector<double> energies;
    // Each minute line weighs the same as one block, however many frames it held, so a minute
    // split across two files counts twice.
    energies.reserve(std::size_t(minuteLoudness.size()));
    for (const double lufs : minuteLoudness)
        energies.push_back(LoudnessMeter::energyOf(lufs));
    return LoudnessMeter::gatedLoudness(energies);
}

QList<LoudnessReport::Row> LoudnessReport::build(int logger, const QDate &day, const QList<LoudnessLine> &minutes,
                                                 const QList<LedgerLine> &ledger, int target, int tolerance)
{
    QList<Row> rows;
    Row whole;
    QList<double> dayLoudness;
    for (int hour = 0; hour < 24; ++hour) {
        Row row;
        row.hour = hour;
        QList<double> loudness;
        for (const LoudnessLine &line : minutes) {
            // Hours and dates are compared in local time, so a line belongs to the local hour its
            // minute started in.
            const QDateTime start = line.minute.toLocalTime();
            if (line.logger != logger || start.date() != day || start.time().hour() != hour)
                continue;
            // Silent minutes count towards minutes but never towards above or below, which need an
            // integrated figure.
            ++row.minutes;
            row.shortTermMax = LoudnessMeter::higher(row.shortTermMax, line.shortTermMax);
            row.peak = LoudnessMeter::higher(row.peak, line.truePeakMeasured ? line.truePeak : line.samplePeak);
            if (!line.integrated)
                continue;
            loudness.append(*line.integrated);
            // With target -23 and tolerance 2, -20.5 counts as above (over -21), -25.5 as below
            // (under -25), and -21 as neither.
            if (*line.integrated > target + tolerance)
                ++row.above;
            else if (*line.integrated < target - tolerance)
                ++row.below;
        }
        // An hour with no lines gets no row. The day row is still appended even when no hour had
        // any lines, with 0 minutes and no loudness.
        if (row.minutes == 0)
            continue;
        row.integrated = integrated(loudness);
        for (const LedgerLine &close : ledger) {
            const QDateTime start = close.firstSample.toLocalTime();
            // Only a Close line whose first sample falls in this local hour adds to the range, so
            // a file that began in an earlier hour counts only there.
            if (close.event == LedgerLine::Event::Close && close.logger == logger && start.date() == day
                && start.time().hour() == hour)
                row.range = LoudnessMeter::higher(row.range, close.loudnessRange);
        }
        // The day's integrated loudness is gated again over all of the day's minutes, rather than
        // taken from the hourly results.
        dayLoudness += loudness;
        whole.minutes += row.minutes;
        whole.shortTermMax = LoudnessMeter::higher(whole.shortTermMax, row.shortTermMax);
        whole.peak = LoudnessMeter::higher(whole.peak, row.peak);
        whole.range = LoudnessMeter::higher(whole.range, row.range);
        whole.above += row.above;
        whole.below += row.below;
        rows.append(row);
    }
    whole.integrated = integrated(dayLoudness);
    rows.append(whole);
    return rows;
}

QString LoudnessReport::table(const QList<Row> &rows)
{
    const QStringList head{QStringLiteral("Jam"), QStringLiteral("Menit"), QStringLiteral("Terintegrasi LUFS"),
                           QStringLiteral("LRA LU"), QStringLiteral("Maks jangka pendek LUFS"),
                           QStringLiteral("Puncak dB"), QStringLiteral("Menit di atas"), QStringLiteral("Menit di bawah")};
    QList<QStringList> cells{head};
    for (const Row &row : rows)
        cells.append({row.hour < 0 ? QStringLiteral("Sehari") : QStringLiteral("%1:00").arg(row.hour, 2, 10, QLatin1Char('0')),
                      QString::number(row.minutes), figure(row.integrated), figure(row.range), figure(row.shortTermMax),
                      figure(row.peak), QString::number(row.above), QString::number(row.below)});
    QList<qsizetype> widths(head.size(), 0);
    for (const QStringList &line : std::as_const(cells))
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], line[i].size());
    QString text;
    for (const QStringList &line : std::as_const(cells)) {
        QStringList padded;
        for (qsizetype i = 0; i < line.size(); ++i)
            padded.append(i == 0 ? line[i].leftJustified(widths[i]) : line[i].rightJustified(widths[i]));
        text += padded.join(QStringLiteral("  ")) + QLatin1Char('\n');
    }
    return text;
}

QByteArray LoudnessReport::json(int logger, const QDate &day, int target, int tolerance, const QList<Row> &rows)
{
    auto object = [](const Row &row) {
        // Figures go through LoudnessLine::jsonValue, so they match the log: one decimal, or null
        // when missing.
        return QJsonObject{{QStringLiteral("minutes"), row.minutes},
                           {QStringLiteral("integrated"), LoudnessLine::jsonValue(row.integrated)},
                           {QStringLiteral("loudness_range"), LoudnessLine::jsonValue(row.range)},
                           {QStringLiteral("short_term_max"), LoudnessLine::jsonValue(row.shortTermMax)},
                           {QStringLiteral("peak"), LoudnessLine::jsonValue(row.peak)},
                           {QStringLiteral("minutes_above"), row.above},
                           {QStringLiteral("minutes_below"), row.below}};
    };
    QJsonArray hours;
    QJsonObject whole;
    for (const Row &row : rows) {
        // A row with a negative hour fills "day" instead of joining the hours array. Without one,
        // "day" stays an empty object.
        if (row.hour < 0) {
            whole = object(row);
            continue;
        }
        QJsonObject hour = object(row);
        hour.insert(QStringLiteral("hour"), row.hour);
        hours.append(hour);
    }
    const QJsonObject report{{QStringLiteral("logger"), logger},
                             {QStringLiteral("date"), day.toString(Qt::ISODate)},
                             {QStringLiteral("target"), target},
                             {QStringLiteral("tolerance"), tolerance},
                             {QStringLiteral("hours"), hours},
                             {QStringLiteral("day"), whole}};
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}
