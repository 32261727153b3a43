/*
 * Writes a MetricsSnapshot as Prometheus text exposition. Each MetricsFamily appends to one shared
 * QByteArray and writes its HELP and TYPE lines only with its first sample, so a family can be
 * declared up front and still appear only once it gets a sample. Every family's samples are added
 * in one run of loops before the next family starts, which keeps each family's lines together.
 * Label values are escaped, logger states become one-hot samples, and peaks are turned into dBFS.
 */
#include "MetricsFormatter.h"

#include <cmath>
#include <limits>

namespace {

// NaN and infinities take the spellings the exposition format reads; other values get 15
// significant digits, so -6.020599913279624 prints as -6.02059991327962.
QByteArray sampleValue(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("+Inf") : QByteArrayLiteral("-Inf");
    return QByteArray::number(value, 'g', 15);
}

// Counters print as whole numbers over the full 64-bit range.
QByteArray sampleValue(std::uint64_t value)
{
    return QByteArray::number(quint64(value));
}

QByteArray sampleValue(bool value)
{
    // Flags print as 1 or 0.
    return value ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

// One family: its HELP and TYPE lines before its first sample, nothing at
// all when it has none, since the collector takes a family without samples
// for a mistake of ours.
class MetricsFamily
{
public:
    MetricsFamily(QByteArray &out, const char *name, const char *type, const char *help)
        : m_out(out)
        , m_name(name)
        , m_type(type)
        , m_help(help)
    {
    }

    // In the order of their names, as Prometheus itself shows them.
    using Labels = QList<std::pair<const char *, QString>>;

    // Writes one sample line: the name, then {a="x",b="y"} when there are labels, then the value,
    // e.g. airvault_silence{logger="2"} 1.
    template<typename Value>
    void add(const Labels &labels, Value value)
    {
        if (!m_started) {
            m_out += "# HELP " + m_name + ' ' + m_help + '\n';
            m_out += "# TYPE " + m_name + ' ' + m_type + '\n';
            m_started = true;
        }
        m_out += m_name;
        if (!labels.isEmpty()) {
            m_out += '{';
            for (qsizetype i = 0; i < labels.size(); ++i) {
                if (i > 0)
                    m_out += ',';
                m_out += labels[i].first;
                // Values are escaped and written as UTF-8; label names are written as given.
                m_out += "=\"" + MetricsFormatter::escapeLabel(labels[i].second).toUtf8() + '"';
            }
            m_out += '}';
        }
        m_out += ' ' + sampleValue(value) + '\n';
    }

private:
    QByteArray &m_out;
    const QByteArray m_name;
    const QByteArray m_type;
    const QByteArray m_help;
    bool m_started = false;
};

// The single logger label that most per-logger families carry.
MetricsFamily::Labels loggerLabel(int logger)
{
    return {{"logger", QString::number(logger)}};
}

} // namespace

// Each character is handled once, so the three characters a, quote, b become a, backslash, quote,
// b.
QString MetricsFormatter::escapeLabel(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'"')
            escaped += QStringLiteral("\\\"");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

// Idle and Capturing both map to idle, and so does any value outside the cases, so the name is
// always one of the four that the state family lists.
QString MetricsFormatter::stateName(LoggerState state)
{
    switch (state) {
    case LoggerState::Encoding:
        return QStringLiteral("recording");
    case LoggerState::EncoderFailed:
        return QStringLiteral("encoder_failed");
    case LoggerState::SourceLost:
        return QStringLiteral("source_lost");
    case LoggerState::Idle:
    case LoggerState::Capturing:
        break;
    }
    return QStringLiteral("idle");
}

// Full scale 32768 gives 0 dBFS and 16384 about -6.02; 0 would make log10 infinite, so it returns
// -Inf directly.
double MetricsFormatter::peakDbfs(std::uint32_t peak)
{
    if (peak == 0)
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(double(peak) / 32768.0);
}

QByteArray MetricsFormatter::format(const MetricsSnapshot &s)
{
    QByteArray out;
    // These two families are written even for a snapshot that is not up.
    MetricsFamily(out, "airvault_up", "gauge", "1 while the program runs, 0 after it ended cleanly.").add({}, s.up);
    MetricsFamily(out, "airvault_build_info", "gauge", "The program's version, as a label; always 1.")
        .add({{"version", s.version}}, true);
    // Returning here, the per-logger families are never constructed, so the file holds only the
    // two above.
    if (!s.up)
        return out;

    MetricsFamily wanted(out, "airvault_logger_wanted", "gauge",
                         "1 while the operator or a schedule wants the logger recording.");
    MetricsFamily recording(out, "airvault_logger_recording", "gauge", "1 while the logger's encoder runs.");
    MetricsFamily state(out, "airvault_logger_state", "gauge",
                        "The logger's state: 1 for the present one of recording, encoder_failed, source_lost, idle.");
    MetricsFamily silence(out, "airvault_silence", "gauge",
                          "1 while the logger's audio stays below the silence level past SilenceSeconds.");
    MetricsFamily recorded(out, "airvault_recorded_seconds_total", "counter",
                           "Seconds of audio written to the logger's files since the program started.");
    MetricsFamily lost(out, "airvault_lost_frames_total", "counter",
                       "Audio frames the logger's encoders never got because they fell behind.");
    MetricsFamily restarts(out, "airvault_encoder_restarts_total", "counter",
                           "Encoders of the logger that died or failed to start and were started again.");
    MetricsFamily closed(out, "airvault_file_closed_timestamp_seconds", "gauge",
                         "When the logger closed its last file, in seconds since the epoch.");
    MetricsFamily level(out, "airvault_level_dbfs", "gauge",
                        "The highest peak of the channel since the previous write, in dBFS.");
    const QList<QString> states{QStringLiteral("recording"), QStringLiteral("encoder_failed"),
                                QStringLiteral("source_lost"), QStringLiteral("idle")};
    for (const MetricsSnapshot::Logger &l : s.loggers)
        wanted.add(loggerLabel(l.number), l.wanted);
    for (const MetricsSnapshot::Logger &l : s.loggers)
        recording.add(loggerLabel(l.number), l.recording);
    // Four samples per logger, with 1 only for the name stateName gives; e.g. logger 1 encoding
    // gets recording 1 and the other three 0.
    for (const MetricsSnapshot::Logger &l : s.loggers)
        for (const QString &name : states)
            state.add({{"logger", QString::number(l.number)}, {"state", name}}, name == stateName(l.state));
    for (const MetricsSnapshot::Logger &l : s.loggers)
        silence.add(loggerLabel(l.number), l.silent);
    for (const MetricsSnapshot::Logger &l : s.loggers)
        recorded.add(loggerLabel(l.number), l.recordedSeconds);
    for (const MetricsSnapshot::Logger &l : s.loggers)
        lost.add(loggerLabel(l.number), l.lostFrames);
    for (const MetricsSnapshot::Logger &l : s.loggers)
        restarts.add(loggerLabel(l.number), l.encoderRestarts);
    // A logger that has closed no file yet gets no sample; 1500 ms becomes 1.5 seconds.
    for (const MetricsSnapshot::Logger &l : s.loggers)
        if (l.fileClosedMs)
            closed.add(loggerLabel(l.number), double(*l.fileClosedMs) / 1000.0);
    for (const MetricsSnapshot::Logger &l : s.loggers) {
        const QString number = QString::number(l.number);
        // A channel without a reading since the previous snapshot gets no sample; the labels stay
        // in name order, channel before logger.
        if (l.peakLeft)
            level.add({{"channel", QStringLiteral("left")}, {"logger", number}}, peakDbfs(*l.peakLeft));
        if (l.peakRight)
            level.add({{"channel", QStringLiteral("right")}, {"logger", number}}, peakDbfs(*l.peakRight));
    }
    MetricsFamily shortTerm(out, "airvault_loudness_short_term_lufs", "gauge",
                            "The logger's latest short-term (3 s) loudness, in LUFS, while measured and not silent.");
    for (const MetricsSnapshot::Logger &l : s.loggers)
        if (l.shortTermLufs)
            shortTerm.add(loggerLabel(l.number), *l.shortTermLufs);
    MetricsFamily integrated(out, "airvault_loudness_integrated_lufs", "gauge",
                             "The integrated loudness of the logger's last whole minute, in LUFS, while measured "
                             "and not silent.");
    for (const MetricsSnapshot::Logger &l : s.loggers)
        if (l.integratedLufs)
            integrated.add(loggerLabel(l.number), *l.integratedLufs);

    MetricsFamily diskFree(out, "airvault_disk_free_bytes", "gauge",
                       "Bytes the program may still write on the filesystem of a record folder.");
    MetricsFamily diskLeft(out, "airvault_disk_left_seconds", "gauge",
                       "Seconds until the filesystem is full at the rate the loggers' files grow.");
    // Negative free space is written as 0, since the sample is unsigned.
    for (const MetricsSnapshot::Disk &d : s.disks)
        diskFree.add({{"mountpoint", d.mountpoint}}, std::uint64_t(std::max<std::int64_t>(0, d.freeBytes)));
    for (const MetricsSnapshot::Disk &d : s.disks)
        if (d.secondsLeft)
            diskLeft.add({{"mountpoint", d.mountpoint}}, *d.secondsLeft);

    // Negative counts are clamped to 0 before the unsigned conversion.
    MetricsFamily(out, "airvault_database_queue_rows", "gauge", "Recording-log writes waiting for the database.")
        .add({}, std::uint64_t(std::max(0, s.databaseQueueRows)));
    MetricsFamily(out, "airvault_database_up", "gauge", "1 when the last attempt to reach the database succeeded.")
        .add({}, s.databaseUp);
    MetricsFamily(out, "airvault_archive_pending_files", "gauge", "Closed files waiting for the archive command.")
        .add({}, std::uint64_t(std::max(0, s.archivePendingFiles)));
    MetricsFamily(out, "airvault_archive_failures_total", "counter", "Archive commands that failed.")
        .add({}, s.archiveFailures);
    MetricsFamily(out, "airvault_retention_deleted_files_total", "counter",
                  "Recordings deleted by retention and the disk guard.")
        .add({}, s.retentionDeletedFiles);

    MetricsFamily alert(out, "airvault_alert_active", "gauge",
                        "1 for each alert active now, by logger and the alert command's event name.");
    // One sample per alert in the snapshot, with kind before logger; a logger with two alerts gets
    // two samples.
    for (const MetricsSnapshot::Alert &a : s.alerts)
        alert.add({{"kind", a.kind}, {"logger", QString::number(a.logger)}}, true);
    return out;
}
