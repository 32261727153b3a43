#pragma once

#include "recording/LoudnessMeter.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// One line of a day's loudness log (loudness-YYYY-MM-DD.jsonl beside the
// ledger): one file's EBU R128 figures for one clock minute it touches. A
// minute split by the hourly cut or a stop has a line in each file. The JSON
// keys are an interface others read; add keys, never rename one.
struct LoudnessLine
{
    int logger = 0;
    QString file;     // relative to the record folder, as in the ledger
    QDateTime minute; // the minute's start
    std::optional<double> integrated;   // LUFS; none for a silent minute
    std::optional<double> momentaryMax; // LUFS
    std::optional<double> shortTermMax; // LUFS
    std::optional<double> samplePeak;   // dBFS
    bool truePeakMeasured = false;
    std::optional<double> truePeak; // dBTP

    static LoudnessLine of(int logger, const QString &file, const QDateTime &minute,
                           const LoudnessMeter::Figures &figures, bool truePeakMeasured);

    // Compact JSON, one object, no line break; figures to one decimal.
    QByteArray toJson() const;
    // Parses one line; an error text when it is not a loudness line.
    static std::optional<LoudnessLine> fromJson(const QByteArray &json, QString *error = nullptr);

    // loudness-YYYY-MM-DD.jsonl
    static QString fileName(const QDate &day);
    // A figure to one decimal, null when there is none.
    static QJsonValue jsonValue(std::optional<double> figure);
    // A figure read back: nothing for null or anything but a number.
    static std::optional<double> number(const QJsonValue &value);

    bool operator==(const LoudnessLine &other) const = default;
};
