/*
 * Turns ledger lines into one compact JSON object per line and back. toJson writes the keys every
 * line has, then the close-only keys (frames, losses, ended, hash, silence, and loudness when
 * measured); fromJson checks the same keys and refuses the line with a reason in `error`. Each
 * Ended value and its name share one table index, so the table and the enum must keep the same
 * order. Every count read back goes through wholeNumber, which refuses negative and fractional
 * numbers.
 */
#include "LedgerLine.h"

#include "recording/LoudnessLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <array>

namespace {

// Indexed by the Ended value: the order must follow the enum's declaration. A new Ended value
// needs its name at the same position, or endedName throws from at().
constexpr std::array endedNames{"stop", "hour", "encoder-died", "source-lost", "shutdown", "recovered"};

// JSON numbers are doubles: frame counts stay exact below 2^53.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // A missing key gives an undefined value, which is refused here just as a string or a bool is.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The round trip through qint64 refuses fractions: 3.5 becomes 3, which differs from 3.5, so
    // it is refused. The sign test refuses -1.
    if (number < 0 || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

} // namespace

QString LedgerLine::endedName(Ended ended)
{
    // at() throws on a value past the table instead of reading beyond it.
    return QString::fromLatin1(endedNames.at(std::size_t(ended)));
}

std::optional<LedgerLine::Ended> LedgerLine::endedFromName(const QString &name)
{
    // The index found is the enum value. An unknown or empty name gives nothing, which fromJson
    // treats as a missing "ended".
    for (std::size_t i = 0; i < endedNames.size(); ++i) {
        if (name == QLatin1String(endedNames[i]))
            return Ended(i);
    }
    return std::nullopt;
}

QString LedgerLine::isoTime(const QDateTime &time)
{
    // The offset is in seconds. For example, +25200 gives 420 minutes, which becomes "+07:00". For
    // -12600, abs gives 210 minutes, which becomes "-03:30". The sign is taken apart from the
    // digits so that a negative offset of under an hour keeps its minus.
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    // The format gives only the local fields. The offset is appended by hand, so every line
    // carries ±HH:MM, UTC included as +00:00.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("%1%2:%3")
              .arg(QChar(offset < 0 ? u'-' : u'+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

qint64 LedgerLine::spanMs() const
{
    // Lost frames count as covered time, and the division truncates: 47999 frames at 48000 give
    // 999 ms. A rate of 0 gives 0 instead of a division by zero.
    return rate > 0 ? (frames + lostFrames) * 1000 / rate : 0;
}

QByteArray LedgerLine::toJson() const
{
    // An unknown first sample is written as JSON null, so the key is in every line. fromJson
    // parses it only when it is a string.
    QJsonObject object{{QStringLiteral("event"), event == Event::Open ? QStringLiteral("open") : QStringLiteral("close")},
                       {QStringLiteral("logger"), logger},
                       {QStringLiteral("file"), file},
                       {QStringLiteral("encoder"), encoder},
                       {QStringLiteral("command"), command},
                       {QStringLiteral("rate"), rate},
                       {QStringLiteral("channels"), channels},
                       {QStringLiteral("first_sample"),
                        firstSample.isValid() ? QJsonValue(isoTime(firstSample)) : QJsonValue()}};
    // Open lines end with the common keys; the keys below appear only in close lines.
    if (event == Event::Close) {
        QJsonArray stretches;
        for (const Stretch &stretch : lost)
            stretches.append(QJsonArray{double(stretch.first), double(stretch.second)});
        object.insert(QStringLiteral("frames"), double(frames));
        object.insert(QStringLiteral("lost_frames"), double(lostFrames));
        object.insert(QStringLiteral("lost"), stretches);
        object.insert(QStringLiteral("ended"), endedName(ended));
        object.insert(QStringLiteral("sha256"), sha256);
        object.insert(QStringLiteral("silent"), silent);
        // fromJson sets loudnessMeasured from whether "loudness" is present. These keys must
        // therefore appear only for a measured file, and then all three together.
        if (loudnessMeasured) {
            object.insert(QStringLiteral("loudness"), LoudnessLine::jsonValue(loudness));
            object.insert(QStringLiteral("loudness_range"), LoudnessLine::jsonValue(loudnessRange));
            object.insert(QStringLiteral("peak"), LoudnessLine::jsonValue(peak));
        }
    }
    // Compact output has no line break, which one-object-per-line ledgers depend on.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> LedgerLine::objectOf(const QByteArray &json, QString *error)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    QString why;
    // A parse error reports its byte offset. `error` is filled only when non-null, here and in
    // fromJson.
    if (parse.error != QJsonParseError::NoError)
        why = QStringLiteral("JSON tidak sah pada posisi %1").arg(parse.offset);
    else if (!document.isObject())
        why = QStringLiteral("bukan objek JSON");
    else
        return document.object();
    if (error)
        *error = why;
    return std::nullopt;
}

std::optional<LedgerLine> LedgerLine::fromJson(const QByteArray &json, QString *error)
{
    auto failed = [error](const QString &why) -> std::optional<LedgerLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const std::optional<QJsonObject> object = objectOf(json, error);
    // objectOf has already filled `error`, so its failure is passed straight on.
    if (!object)
        return std::nullopt;
    const QJsonObject &o = *object;

    LedgerLine line;
    const QString event = o.value(QStringLiteral("event")).toString();
    if (event == QLatin1String("open"))
        line.event = Event::Open;
    else if (event == QLatin1String("close"))
        line.event = Event::Close;
    else
        return failed(QStringLiteral("event bukan \"open\" ataupun \"close\""));
    const auto logger = wholeNumber(o.value(QStringLiteral("logger")));
    const auto rate = wholeNumber(o.value(QStringLiteral("rate")));
    const auto channels = wholeNumber(o.value(QStringLiteral("channels")));
    line.file = o.value(QStringLiteral("file")).toString();
    // logger, rate and channels must be non-negative whole numbers and file must be non-empty. A
    // missing encoder or command just becomes an empty string.
    if (!logger || !rate || !channels || line.file.isEmpty())
        return failed(QStringLiteral("logger, file, rate atau channels tidak ada"));
    line.logger = int(*logger);
    line.rate = int(*rate);
    line.channels = int(*channels);
    line.encoder = o.value(QStringLiteral("encoder")).toString();
    line.command = o.value(QStringLiteral("command")).toString();
    const QJsonValue first = o.value(QStringLiteral("first_sample"));
    // A null or absent first_sample leaves the time invalid, meaning unknown. A string that does
    // not parse fails the whole line.
    if (first.isString()) {
        line.firstSample = QDateTime::fromString(first.toString(), Qt::ISODateWithMs);
        if (!line.firstSample.isValid())
            return failed(QStringLiteral("first_sample bukan waktu ISO 8601"));
    }
    // An open line returns here, so any close-only keys it holds are ignored.
    if (line.event == Event::Open)
        return line;

    const auto frames = wholeNumber(o.value(QStringLiteral("frames")));
    const auto lostFrames = wholeNumber(o.value(QStringLiteral("lost_frames")));
    const auto ended = endedFromName(o.value(QStringLiteral("ended")).toString());
    if (!frames || !lostFrames || !ended)
        return failed(QStringLiteral("frames, lost_frames atau ended tidak ada"));
    line.frames = *frames;
    line.lostFrames = *lostFrames;
    line.ended = *ended;
    // An absent "lost" reads as an empty array, meaning no stretches. pair.at() on a short array
    // gives an undefined value, which wholeNumber refuses.
    for (const QJsonValue &value : o.value(QStringLiteral("lost")).toArray()) {
        const QJsonArray pair = value.toArray();
        const auto offset = wholeNumber(pair.at(0));
        const auto count = wholeNumber(pair.at(1));
        if (pair.size() != 2 || !offset || !count)
            return failed(QStringLiteral("lost memuat bagian yang bukan [offset, jumlah]"));
        line.lost.append({*offset, *count});
    }
    line.sha256 = o.value(QStringLiteral("sha256")).toString();
    line.silent = o.value(QStringLiteral("silent")).toArray();
    // Presence alone sets the flag; the figures themselves may still be none.
    line.loudnessMeasured = o.contains(QStringLiteral("loudness"));
    line.loudness = LoudnessLine::number(o.value(QStringLiteral("loudness")));
    line.loudnessRange = LoudnessLine::number(o.value(QStringLiteral("loudness_range")));
    line.peak = LoudnessLine::number(o.value(QStringLiteral("peak")));
    return line;
}
