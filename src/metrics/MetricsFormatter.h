#pragma once

#include "metrics/MetricsSnapshot.h"

#include <QByteArray>
#include <QString>

// Turns a snapshot into Prometheus's text exposition format, as node-exporter's
// textfile collector reads it: each family once, with its HELP and TYPE lines,
// samples without time stamps. The names and labels are an interface that
// dashboards and alert rules rely on: never rename them. A snapshot that is
// not up gives only airvault_up 0 and the build.
class MetricsFormatter
{
public:
    static QByteArray format(const MetricsSnapshot &snapshot);

    // A label value with backslash, double quote and line feed escaped.
    static QString escapeLabel(const QString &value);
    // The name of a logger's state as the state label carries it.
    static QString stateName(LoggerState state);
    // A peak of 0..32768 in dBFS; digital silence is -Inf.
    static double peakDbfs(std::uint32_t peak);
};
