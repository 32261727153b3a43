/*
 * Runs prometheus-node-exporter as a child on a probed loopback port, with only its textfile
 * collector reading m_folder. start() checks the program, launches it and polls scrape() until it
 * returns a body, failing early if the exporter ends. scrape() fetches /metrics with curl, and the
 * destructor sends SIGTERM, killing after 5 s.
 */
#include "support/PrivateNodeExporter.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

PrivateNodeExporter::PrivateNodeExporter(QString textfileDir)
    : m_folder(std::move(textfileDir))
{
}

PrivateNodeExporter::~PrivateNodeExporter()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool PrivateNodeExporter::start()
{
    if (!QFileInfo(Program).isExecutable()) {
        m_error = Program + QStringLiteral(" is missing (package prometheus-node-exporter)");
        return false;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m_port = probe.serverPort();
    // Closed before launch so the exporter can bind the port.
    probe.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(Program, {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_port),
                              QStringLiteral("--collector.disable-defaults"), QStringLiteral("--collector.textfile"),
                              QStringLiteral("--collector.textfile.directory=") + m_folder});
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Polls every 100 ms for up to 15 s; an exporter that ended reports its merged output.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("node-exporter ended: ") + QString::fromUtf8(m_process.readAll());
            return false;
        }
        if (!scrape().isEmpty())
            return true;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("node-exporter does not answer on port %1").arg(m_port);
    return false;
}

QByteArray PrivateNodeExporter::scrape()
{
    QProcess curl;
    // -f makes curl exit non-zero on an HTTP error status, so only a successful answer yields a
    // body; --max-time 10 stays inside the 15 s wait.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--max-time"), QStringLiteral("10"),
                                        QStringLiteral("http://127.0.0.1:%1/metrics").arg(m_port)});
    if (!curl.waitForFinished(15000) || curl.exitCode() != 0)
        return {};
    return curl.readAllStandardOutput();
}
