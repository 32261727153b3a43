#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Prometheus's text exposition format, read strictly: every sample's family
// has one HELP and one TYPE line before its first sample, a family's samples
// stand together, a sample has no time stamp and the file ends with a line
// feed. A sample's key is its name and labels as written, `name{a="x",b="y"}`.
struct ExpositionText
{
    QMap<QString, double> samples;
    QMap<QString, QString> types; // family name → gauge, counter, ...
    QStringList order;            // families in the order they came
    QString error;                // empty when the text is well formed

    static ExpositionText parse(const QByteArray &text);

    bool ok() const { return error.isEmpty(); }
    bool has(const QString &key) const { return samples.contains(key); }
    double value(const QString &key) const { return samples.value(key, qQNaN()); }
    // The samples of one family, by key.
    QMap<QString, double> family(const QString &name) const;
};
