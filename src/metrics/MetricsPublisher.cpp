/*
 * Publishes the metrics file on a timer. publish takes a snapshot from the source, write formats
 * it, then posts the file write to the task queue, whose continuation calls writeEnded with the
 * error text. writeFile writes a hidden temporary file named for the process and renames it over
 * the target. finish stops the timer, queues a last file marked not up, and waits for the queue at
 * most the bound.
 */
#include "MetricsPublisher.h"

#include "metrics/MetricsFormatter.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

const QString MetricsPublisher::FileName = QStringLiteral("airvault.prom");

MetricsPublisher::MetricsPublisher(Source source, TaskQueue::Mode tasks, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_tasks(tasks, "metrics")
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MetricsPublisher::publish);
}

MetricsPublisher::~MetricsPublisher() = default;

void MetricsPublisher::load(const QString &configFile)
{
    QStringList log;
    m_settings = MetricsSettings::load(configFile, &log);
    for (const QString &line : std::as_const(log))
        emit logLine(line);
}

QString MetricsPublisher::filePath() const
{
    return m_settings.enabled() ? m_settings.TextfileDir + QLatin1Char('/') + FileName : QString();
}

void MetricsPublisher::start()
{
    if (!m_settings.enabled())
        return;
    publish();
    m_timer.start();
}

void MetricsPublisher::finish(std::chrono::milliseconds bound)
{
    // Only a started publisher writes the exit file; one that was off or never started writes
    // nothing here.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    // Nothing else is read at the exit: the database's probe would hold it up.
    MetricsSnapshot last;
    last.up = false;
    last.version = m_version;
    write(last);
    m_tasks.finish(bound);
}

void MetricsPublisher::publish()
{
    // A write that still waits on its disk: this one would only queue behind it.
    if (!m_settings.enabled() || m_tasks.busy())
        return;
    write(m_source());
}

void MetricsPublisher::write(const MetricsSnapshot &snapshot)
{
    // Remembered for finish, which builds its snapshot without calling the source.
    m_version = snapshot.version;
    const QByteArray text = MetricsFormatter::format(snapshot);
    const QString folder = m_settings.TextfileDir;
    // The worker gets copies of the folder and the text, so a later settings change does not touch
    // a write under way.
    m_tasks.post([this, folder, text]() -> TaskQueue::Continuation {
        const QString error = writeFile(folder, text);
        return [this, error] { writeEnded(error); };
    });
}

QString MetricsPublisher::writeFile(const QString &folder, const QByteArray &text)
{
    // The collector reads only *.prom files: the temporary one is not seen.
    // Named for the process, so no other program's write can meet it.
    const QString temporary =
        QStringLiteral("%1/.%2.%3.tmp").arg(folder, FileName).arg(QCoreApplication::applicationPid());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    // node-exporter runs as a user of its own.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // A short write or a failed flush counts as a failure; the error text is read before the
    // close.
    const bool written = file.write(text) == text.size() && file.flush();
    const QString writeError = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(temporary);
        return writeError;
    }
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + FileName);
    // rename replaces the target in one step within the same filesystem, so the collector sees
    // either the old file or the new one.
    if (std::rename(QFile::encodeName(temporary).constData(), target.constData()) != 0) {
        const QString renameError = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return renameError;
    }
    return {};
}

void MetricsPublisher::writeEnded(const QString &error)
{
    // Only a change of outcome is logged: the first failure after a success, and the first success
    // after failures; e.g. three failed writes in a row log one line.
    if (!error.isEmpty() && !m_failing)
        emit logLine(QStringLiteral("Metrik Prometheus: %1 tidak dapat ditulis (%2), dicoba lagi tiap %3 detik")
                         .arg(filePath(), error)
                         .arg(IntervalMs / 1000));
    else if (error.isEmpty() && m_failing)
        emit logLine(QStringLiteral("Metrik Prometheus: %1 ditulis lagi").arg(filePath()));
    m_failing = !error.isEmpty();
    emit written(error.isEmpty());
}
