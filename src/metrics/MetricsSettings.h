#pragma once

#include <QString>
#include <QStringList>

// Section [Metrics] of config.ini: the folder of node-exporter's textfile
// collector that the program's metrics file goes into.
struct MetricsSettings
{
    // Where Debian's node-exporter reads its text files.
    static const QString DefaultTextfileDir;

    // Empty: no metrics are written.
    QString TextfileDir;

    bool enabled() const { return !TextfileDir.isEmpty(); }

    // Without the key, `defaultDir` when it is a folder the program may write
    // in, else off with a line for the activity log in `log`; an empty value
    // turns the metrics off without a word.
    static MetricsSettings load(const QString &configFile, QStringList *log,
                                const QString &defaultDir = DefaultTextfileDir);
};
