/*
 * Produces the JSON the web player reads. It holds one entry per logger whose record folder
 * HttpdAliasFile::WebFolder accepts, plus the folder mode, a "+HH:MM" UTC offset and the loudness
 * target and tolerance. Write replaces the file through QSaveFile, so the JSON is built in full
 * before anything is written.
 */
#include "LoggersJson.h"

#include "recording/AudioUtils.h"
#include "web/HttpdAliasFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdlib>

QString LoggersJson::OffsetText(int offsetSeconds)
{
    // Seconds below a whole minute are dropped, and the sign is taken from the original value. For
    // example, -12600 gives 210 minutes, which is "-03:30". A value of -30 gives "-00:00".
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray LoggersJson::Contents(const TAppSettings &settings, int offsetSeconds, const LoudnessSettings &loudness)
{
    QJsonArray loggers;
    for (int logger = 1; logger <= LoggerCount; ++logger) {
        const TStation &station = settings.station(logger);
        // Only what the alias file publishes: the page has nothing else to read.
        if (HttpdAliasFile::WebFolder(station.RecordFolder).isEmpty())
            continue;
        // An encoder index that is not known yields empty encoder and extension strings, so at()
        // is never called out of range.
        const bool known = AudioUtils::isKnownEncoder(station.Encoder);
        loggers.append(QJsonObject{
            {QStringLiteral("logger"), logger},
            {QStringLiteral("station"), station.StationName},
            {QStringLiteral("path"), QStringLiteral("/%1/").arg(HttpdAliasFile::AliasName(logger))},
            {QStringLiteral("encoder"), known ? AudioUtils::EncoderNames().at(station.Encoder) : QString()},
            {QStringLiteral("extension"), known ? AudioUtils::EncoderExtensions().at(station.Encoder) : QString()},
        });
    }
    // A FolderMode of 0 means "day". Any other value is written as "month".
    const QJsonObject root{
        {QStringLiteral("folders"), settings.FolderMode == 0 ? QStringLiteral("day") : QStringLiteral("month")},
        {QStringLiteral("utc_offset"), OffsetText(offsetSeconds)},
        {QStringLiteral("loggers"), loggers},
        {QStringLiteral("loudness"),
         QJsonObject{{QStringLiteral("target"), loudness.Target}, {QStringLiteral("tolerance"), loudness.Tolerance}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool LoggersJson::Write(const QString &fileName, const TAppSettings &settings, int offsetSeconds,
                        const LoudnessSettings &loudness)
{
    // The page may read it at any moment: the old list or the new one.
    QSaveFile file(fileName);
    // When a temporary file cannot be created beside the target, QSaveFile writes the target in
    // place, without the all-or-nothing swap.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Contents(settings, offsetSeconds, loudness));
    // When commit fails, the file keeps its previous contents, except after a direct-write
    // fallback.
    return file.commit();
}
