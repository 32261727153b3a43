#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Debian's prometheus-node-exporter on a private port of the loopback, with
// only its textfile collector, reading the given folder; ended with the object.
class PrivateNodeExporter
{
public:
    static inline const QString Program = QStringLiteral("/usr/bin/prometheus-node-exporter");

    explicit PrivateNodeExporter(QString textfileDir);
    ~PrivateNodeExporter();

    PrivateNodeExporter(const PrivateNodeExporter &) = delete;
    PrivateNodeExporter &operator=(const PrivateNodeExporter &) = delete;

    // Starts it and waits until /metrics answers.
    bool start();
    QString errorString() const { return m_error; }
    // GET /metrics; empty when it did not answer.
    QByteArray scrape();

private:
    const QString m_folder;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
