/*
 * Drains a RecordingLogQueue onto a connection it makes lazily on the calling thread. writePending
 * takes each write and passes it to write(), which connects when closed and sorts the result into
 * Written, Dropped or Failed; execute() turns the write's kind into statements from
 * StationRecords. A Failed write is put back and ends the pass, while Written and Dropped finish
 * it and feed answered(). The flags set by connectFailed and connectionLost make each kind of
 * report appear once per outage, and answered() clears them at the first reply and starts counting
 * the writes that follow.
 */
#include "database/RecordingLogWriter.h"

#include "database/DatabaseError.h"
#include "database/RecordingLogQueue.h"
#include "database/StationRecords.h"
#include "database/TFIBDataQuery.h"

// %1 is the number of writes that went in from the end of an outage until the queue ran empty.
const QString RecordingLogWriter::Recovered = QStringLiteral("Koneksi ke server MySQL pulih, %1 catatan log ditulis.");

RecordingLogWriter::RecordingLogWriter(RecordingLogQueue &queue, const QString &configFile, const Timing &timing,
                                       ReportSink report)
    : m_queue(queue)
    , m_configFile(configFile)
    , m_timing(timing)
    , m_report(std::move(report))
{
}

// The query goes before its connection.
RecordingLogWriter::~RecordingLogWriter()
{
    m_query.reset();
    m_db.reset();
}

bool RecordingLogWriter::writePending(const std::atomic<bool> &stop)
{
    // The connection is made on the first call, so it belongs to the thread that drains the queue.
    ensureConnection();
    while (!stop) {
        // From here the write counts as in flight, so every path below ends it with finish() or
        // putBack(); otherwise waitEmpty could not return true.
        std::optional<LogWrite> next = m_queue.take();
        if (!next) {
            // Reported once, when the queue is empty, and then reset to -1. Example: after an
            // outage three writes are taken and the server rejects the middle one, so the count
            // goes 1, 1, 2 and the line says 2.
            if (m_recovered >= 0)
                line(Recovered.arg(m_recovered));
            m_recovered = -1;
            return false;
        }
        // execute() may set rowInserted on a Start, and putBack() gets that modified copy, so a
        // retry does not insert the row again.
        const Outcome outcome = write(*next);
        if (outcome == Outcome::Failed) {
            // Failed means the server could not be reached; true tells the owner to try again
            // later.
            m_queue.putBack(*next);
            return true;
        }
        // A Dropped write is finished too: the server rejected it, so it is not retried.
        m_queue.finish();
        answered(outcome == Outcome::Written);
    }
    // With stop set, any remaining writes stay queued and false is returned.
    return false;
}

void RecordingLogWriter::ensureConnection()
{
    if (m_db)
        return;
    m_db = std::make_unique<TAppDB>();
    m_db->setConfigFile(m_configFile);
    m_db->setTimeouts(m_timing.connectSeconds, m_timing.readWriteSeconds);
    m_query = m_db->QueryCreateNew();
}

void RecordingLogWriter::probe()
{
    ensureConnection();
    if (!m_db->isOpen() && !m_db->Connect()) {
        reached(false);
        return;
    }
    try {
        m_query->setSQL(QStringLiteral("SELECT 1"));
        m_query->Open();
        m_query->Close();
        reached(true);
    } catch (const DatabaseError &error) {
        // A non-fatal error still means the server answered.
        reached(!error.isFatal());
    }
}

void RecordingLogWriter::reached(bool yes)
{
    if (m_reached)
        m_reached(yes);
}

RecordingLogWriter::Outcome RecordingLogWriter::write(LogWrite &write)
{
    // Connect reads the configuration file again, so each retry uses the current settings.
    if (!m_db->isOpen() && !m_db->Connect()) {
        reached(false);
        connectFailed(write);
        return Outcome::Failed;
    }
    try {
        const Outcome outcome = execute(write);
        reached(true);
        return outcome;
    } catch (const DatabaseError &error) {
        // Fatal errors leave the connection closed, so the next write() connects again.
        reached(!error.isFatal());
        if (error.isFatal()) {
            connectionLost(error);
            return Outcome::Failed;
        }
        // Rejected by the server: logged every time, and the write is dropped rather than retried.
        line(QStringLiteral("MySQL ERROR! kode : %1, %2").arg(QString::number(error.code()), error.message()));
        return Outcome::Dropped;
    }
}

RecordingLogWriter::Outcome RecordingLogWriter::execute(LogWrite &write)
{
    if (write.kind == LogWrite::Kind::Identity) {
        m_query->setSQL(StationRecords::UpdateStationRow(write.logger, write.typeId, write.regionId, write.startAt));
        m_query->ExecSQL();
        return Outcome::Written;
    }
    // Duration and Recovered first try the update; with CLIENT_FOUND_ROWS a positive count means
    // the row exists. A Duration stops here either way. Only a Recovered write goes on to insert
    // the row that a crash may have kept out, and then sets its duration.
    if (write.kind != LogWrite::Kind::Start) {
        m_query->setSQL(StationRecords::UpdateDuration(write.logger, write.startAt, write.duration));
        if (m_query->ExecSQL() > 0 || write.kind == LogWrite::Kind::Duration)
            return Outcome::Written;
        m_query->setSQL(StationRecords::InsertLog(write.logger, write.startAt, write.filenameDB, write.encoderName));
        m_query->ExecSQL();
        m_query->setSQL(StationRecords::UpdateDuration(write.logger, write.startAt, write.duration));
        m_query->ExecSQL();
        return Outcome::Written;
    }
    // If the insert went in but the stamp below fails fatally, the retry only stamps. An insert
    // that reports no row drops the write before any stamp.
    if (!write.rowInserted) {
        m_query->setSQL(StationRecords::InsertLog(write.logger, write.startAt, write.filenameDB, write.encoderName));
        if (m_query->ExecSQL() < 1)
            return Outcome::Dropped;
        write.rowInserted = true;
    }
    m_query->setSQL(StationRecords::UpdateLastLog(write.logger, write.startAt));
    m_query->ExecSQL();
    return Outcome::Written;
}

void RecordingLogWriter::connectFailed(const LogWrite &write)
{
    m_outage = true;
    // A count started after an earlier outage is abandoned, so its line is never written once a
    // new outage begins.
    m_recovered = -1;
    const QSqlError &error = m_db->lastConnectError();
    const int code = DatabaseError::codeOf(error);
    if (DatabaseError::isFatalCode(code))
        showError(code, DatabaseError::messageOf(error));
    // Start failures and all other kinds, including Identity, each log their line once per outage.
    bool &logged = write.kind == LogWrite::Kind::Start ? m_startFailedLogged : m_updateFailedLogged;
    if (!logged)
        line(write.kind == LogWrite::Kind::Start ? StationRecords::StartLogFailed : StationRecords::UpdateLogFailed);
    logged = true;
}

void RecordingLogWriter::connectionLost(const DatabaseError &error)
{
    m_outage = true;
    m_recovered = -1;
    // The error box appears once per outage (see showError), and the activity line also appears
    // once.
    showError(error.code(), error.message());
    if (!m_errorLogged)
        line(QStringLiteral("MySQL ERROR! kode : %1, %2").arg(QString::number(error.code()), error.message()));
    m_errorLogged = true;
}

void RecordingLogWriter::answered(bool written)
{
    if (m_outage) {
        // The first answer after an outage clears every flag, so the next outage reports afresh;
        // answeredAgain tells the owner the server is back.
        m_outage = m_errorShown = m_errorLogged = m_startFailedLogged = m_updateFailedLogged = false;
        m_recovered = 0;
        m_report({false, 0, QString(), true});
    }
    if (written && m_recovered >= 0)
        ++m_recovered;
}

void RecordingLogWriter::showError(int code, const QString &message)
{
    if (!m_errorShown)
        m_report({true, code, message});
    m_errorShown = true;
}

void RecordingLogWriter::line(const QString &text)
{
    m_report({false, 0, text});
}
