#include "database/RecordingLog.h"

#include "platform/Clock.h"
#include "recording/TAudioRecordSession.h"

RecordingLog::RecordingLog(const QString &configFile, LogHandler log, const Timing &timing)
    : m_log(std::move(log))
    , m_writer(new RecordingLogWriter(m_queue, configFile, timing,
                                      [this](const RecordingLogWriter::Report &report) { post(report); }))
{
    m_thread.setObjectName(QStringLiteral("recording log"));
    m_writer->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_thread.start();
}

RecordingLog::~RecordingLog()
{
    stop();
}

namespace {
// What a row needs of a recording; each kind of write uses its part of it.
LogWrite writeOf(LogWrite::Kind kind, int logger, const TAudioRecordSession &session)
{
    LogWrite write;
    write.kind = kind;
    write.logger = logger;
    write.startAt = session.Start_At;
    write.filenameDB = session.FilenameDB;
    write.encoderName = session.EncoderName;
    write.duration = session.Duration;
    return write;
}
} // namespace

void RecordingLog::LogRecordStart(int logger, const TAudioRecordSession &session)
{
    queue(writeOf(LogWrite::Kind::Start, logger, session));
}

void RecordingLog::LogRecordDuration(int logger, const TAudioRecordSession &session)
{
    queue(writeOf(LogWrite::Kind::Duration, logger, session));
}

void RecordingLog::LogRecoveredRecording(int logger, const TAudioRecordSession &session)
{
    queue(writeOf(LogWrite::Kind::Recovered, logger, session));
}

void RecordingLog::StoreIdentity(int logger, std::uint32_t typeId, std::uint32_t regionId)
{
    LogWrite write;
    write.kind = LogWrite::Kind::Identity;
    write.logger = logger;
    write.startAt = Clock::current().now();
    write.typeId = typeId;
    write.regionId = regionId;
    queue(write);
}

void RecordingLog::queue(const LogWrite &write)
{
    if (!m_writer)
        return;
    m_queue.push(write);
    QMetaObject::invokeMethod(m_writer, &RecordingLogWriter::wake, Qt::QueuedConnection);
}

bool RecordingLog::waitIdle(std::chrono::milliseconds bound)
{
    if (m_writer)
        QMetaObject::invokeMethod(m_writer, &RecordingLogWriter::writePending, Qt::QueuedConnection);
    const bool idle = m_queue.waitEmpty(bound);
    deliverReports();
    return idle;
}

void RecordingLog::stop()
{
    if (!m_writer)
        return;
    m_thread.requestInterruption();
    m_thread.quit();
    m_thread.wait();
    m_writer = nullptr;
}

void RecordingLog::post(const RecordingLogWriter::Report &report)
{
    const std::lock_guard lock(m_reportsMutex);
    m_reports.append(report);
    if (m_reports.size() == 1)
        QMetaObject::invokeMethod(this, &RecordingLog::deliverReports, Qt::QueuedConnection);
}

void RecordingLog::deliverReports()
{
    QList<RecordingLogWriter::Report> reports;
    {
        const std::lock_guard lock(m_reportsMutex);
        reports.swap(m_reports);
    }
    for (const RecordingLogWriter::Report &report : std::as_const(reports)) {
        if (report.answeredAgain)
            emit answeredAgain();
        else if (report.error && m_error)
            m_error(report.code, report.text);
        else if (!report.error && m_log)
            m_log(report.text);
    }
}
