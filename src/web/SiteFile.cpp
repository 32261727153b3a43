/*
 * Writes and reads the JSON file the clip CGI's tool uses in place of the program's configuration.
 * Contents lists the same loggers the alias file publishes, each with its record folder in
 * WebFolder's form and its extension without the leading character, plus the folder mode.
 * RecordFolder parses such a file and returns one logger's folder only when it passes the same
 * WebFolder check. A tri-state result separates an absent logger from an unusable file.
 */
#include "SiteFile.h"

#include "recording/AudioUtils.h"
#include "web/HttpdAliasFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString FoldersKey = QStringLiteral("folders");
const QString LoggersKey = QStringLiteral("loggers");
const QString LoggerKey = QStringLiteral("logger");
const QString RecordFolderKey = QStringLiteral("record_folder");
const QString ExtensionKey = QStringLiteral("extension");
// Index 0 is "day" and index 1 is "month". The same list decides which "folders" values
// RecordFolder accepts.
const QStringList FolderModes{QStringLiteral("day"), QStringLiteral("month")};

} // namespace

QByteArray SiteFile::Contents(const TAppSettings &settings)
{
    QJsonArray loggers;
    for (int logger = 1; logger <= LoggerCount; ++logger) {
        const TStation &station = settings.station(logger);
        // The same loggers as the alias file: the CGI serves no other.
        const QString folder = HttpdAliasFile::WebFolder(station.RecordFolder);
        if (folder.isEmpty())
            continue;
        const QString extension =
            AudioUtils::isKnownEncoder(station.Encoder) ? AudioUtils::EncoderExtensions().at(station.Encoder).mid(1) : QString();
        // The folder is stored exactly as WebFolder returned it, trailing "/" included, which
        // RecordFolder later requires.
        loggers.append(QJsonObject{{LoggerKey, logger}, {RecordFolderKey, folder}, {ExtensionKey, extension}});
    }
    const QJsonObject root{{FoldersKey, FolderModes.at(settings.FolderMode == 0 ? 0 : 1)}, {LoggersKey, loggers}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool SiteFile::Write(const QString &fileName, const TAppSettings &settings)
{
    // The CGI may read it at any moment: the old file or the new one.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Contents(settings));
    return file.commit();
}

SiteFile::Lookup SiteFile::RecordFolder(const QByteArray &contents, int logger, QString *recordFolder)
{
    // Any parse error, a root that is not an object, a "folders" value other than day or month, or
    // a "loggers" value that is not an array makes the whole file Malformed.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() || !FolderModes.contains(root.value(FoldersKey).toString())
        || !root.value(LoggersKey).isArray())
        return Lookup::Malformed;
    for (const QJsonValue &entry : root.value(LoggersKey).toArray()) {
        // An entry with a missing or non-numeric "logger" reads as 0, so it never matches a
        // positive logger.
        if (entry.toObject().value(LoggerKey).toInt() != logger)
            continue;
        // Only a folder the alias file could have published, never the root or a relative one.
        const QString folder = entry.toObject().value(RecordFolderKey).toString();
        // The folder must already be in WebFolder's form. "/srv/rec" becomes "/srv/rec/" there, so
        // it does not match and is Malformed, as is any relative path or the root.
        if (folder.isEmpty() || HttpdAliasFile::WebFolder(folder) != folder)
            return Lookup::Malformed;
        *recordFolder = folder;
        // The first matching entry decides. Any later duplicate for the same logger is never
        // looked at.
        return Lookup::Listed;
    }
    return Lookup::NotListed;
}
