/*
 * Reads the metrics folder from config.ini. A key that is present is used as written, trimmed;
 * without the key the default folder is taken only when it exists and is writable, else metrics
 * stay off and a log line says why.
 */
#include "MetricsSettings.h"

#include "platform/IniFile.h"

#include <QFileInfo>

const QString MetricsSettings::DefaultTextfileDir = QStringLiteral("/var/lib/prometheus/node-exporter");

MetricsSettings MetricsSettings::load(const QString &configFile, QStringList *log, const QString &defaultDir)
{
    // No INI value holds a line break: it tells a missing key from an empty one.
    const QString missing = QStringLiteral("\n");
    const QString value =
        IniFile(configFile).readString(QStringLiteral("Metrics"), QStringLiteral("TextfileDir"), missing);
    MetricsSettings settings;
    if (value != missing) {
        // A value of only spaces trims to empty and turns metrics off.
        settings.TextfileDir = value.trimmed();
        return settings;
    }
    const QFileInfo folder(defaultDir);
    if (folder.isDir() && folder.isWritable()) {
        settings.TextfileDir = defaultDir;
        return settings;
    }
    log->append(QStringLiteral("Metrik Prometheus tidak ditulis: folder %1 tidak ada atau tidak dapat ditulis "
                               "(atur [Metrics] TextfileDir di config.ini)")
                    .arg(defaultDir));
    return settings;
}
