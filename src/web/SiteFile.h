#pragma once

#include "app/TAppSettings.h"

#include <QByteArray>
#include <QString>

// airvault-site.json: what the clip CGI's tool knows of the loggers instead
// of config.ini, which holds the database's password and need not be
// readable by the web server. Each logger the alias file publishes, with
// its record folder and its recordings' extension, and the folder mode;
// nothing else. It lies beside loggers.json, but no alias serves it.
class SiteFile
{
public:
    static QByteArray Contents(const TAppSettings &settings);
    // Replaces the file as a whole; false when it could not be written.
    static bool Write(const QString &fileName, const TAppSettings &settings);

    enum class Lookup { Listed, NotListed, Malformed };
    // `logger`'s record folder as `contents` lists it (absolute, with a
    // trailing "/"), into `recordFolder` when Listed.
    static Lookup RecordFolder(const QByteArray &contents, int logger, QString *recordFolder);
};
