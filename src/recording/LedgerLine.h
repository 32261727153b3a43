#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One line of a logger's air-record ledger (ledger-YYYY-MM-DD.jsonl beside the
// recordings): a file that opened, or a file that closed and what it holds.
// The JSON keys are an interface others read; add keys, never rename one.
struct LedgerLine
{
    enum class Event { Open, Close };
    // How a file ended.
    enum class Ended { Stop, Hour, EncoderDied, SourceLost, Shutdown, Recovered };
    // A stretch of audio the encoder never got: frame offset within the file, frame count.
    using Stretch = std::pair<qint64, qint64>;

    Event event = Event::Open;
    int logger = 0;
    QString file;    // relative to the record folder, as in the recording-log row
    QString encoder; // the encoder's name, e.g. "MP3 (LAME)"
    QString command; // the encoder's command line
    int rate = 0;
    int channels = 0;
    QDateTime firstSample; // wall-clock time of the file's first sample; invalid when unknown

    // Close lines only.
    qint64 frames = 0;     // frames written into the file
    qint64 lostFrames = 0; // frames lost to ring overruns, the sum of `lost`
    QList<Stretch> lost;
    Ended ended = Ended::Stop;
    QString sha256; // lower-case hex of the finished file; empty when it could not be read
    // Stretches the alerts heard as silence, [start s from the file's first
    // sample, length s] each.
    QJsonArray silent;
    // The file's EBU R128 figures, when it was measured: integrated loudness
    // (LUFS) and loudness range (LU), none for a silent file, and its highest
    // peak (dBTP when the true peak was measured, else dBFS).
    bool loudnessMeasured = false;
    std::optional<double> loudness;
    std::optional<double> loudnessRange;
    std::optional<double> peak;

    // Compact JSON, one object, no line break.
    QByteArray toJson() const;
    // Parses one line; an error text when it is not a ledger line.
    static std::optional<LedgerLine> fromJson(const QByteArray &json, QString *error = nullptr);

    // The file's length in frames as wall-clock time covered: written plus lost.
    qint64 spanMs() const;

    static QString endedName(Ended ended);
    static std::optional<Ended> endedFromName(const QString &name);
    // ISO 8601 local time with UTC offset and milliseconds, e.g. 2026-12-12T14:00:00.012+07:00.
    static QString isoTime(const QDateTime &time);
    // The JSON object of one line of a JSONL log; nothing, with why in
    // `error`, when the line is not one.
    static std::optional<QJsonObject> objectOf(const QByteArray &json, QString *error);

    bool operator==(const LedgerLine &other) const = default;
};
