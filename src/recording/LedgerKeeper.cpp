/*
 * Follows each file an encoder writes, keyed by encoder handle, from opened to closed. The open
 * line is written once the backend times the first sample, after openWaitMs, or on close. The
 * close line follows once the backend's account is final, or finishWaitMs after the close. Ledger
 * and loudness writes are posted to m_tasks, and their continuations emit log lines, correct
 * recording-log rows and emit fileClosed; m_poll runs only while some file waits on a line.
 * recover and reconcile repair ledgers and the recording log after a stop, and finish flushes at
 * exit.
 */
#include "LedgerKeeper.h"

#include "recording/AudioFileMeasure.h"
#include "recording/LedgerDay.h"
#include "recording/LedgerRecovery.h"
#include "recording/LoudnessLine.h"
#include "recording/LoudnessTap.h"
#include "recording/RecordingLogSink.h"
#include "recording/SilenceHistory.h"
#include "recording/RecordingName.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <thread>

namespace {
// A first sample not timed by then is written down as unknown rather than
// leave a file without its open line.
constexpr qint64 openWaitMs = 2000;
// An encoder that has not finished its file by then is past the backend's own
// time-out; the file is measured as it stands.
constexpr qint64 finishWaitMs = 20000;
// Both waits are checked on this timer's ticks, so each is met up to pollMs late.
constexpr int pollMs = 100;
} // namespace

LedgerKeeper::LedgerKeeper(AudioBackend &backend, RecordingLogSink &recordingLog, TaskQueue::Mode mode)
    : m_backend(backend)
    , m_recordingLog(recordingLog)
    , m_tasks(mode, "ledger")
{
    m_poll.setInterval(pollMs);
    // With m_tasks as the context object, Qt runs the poll in that object's thread and drops the
    // connection when it is destroyed.
    QObject::connect(&m_poll, &QTimer::timeout, &m_tasks, [this] { poll(); });
}

std::uint32_t LedgerKeeper::seconds(std::uint64_t frames, int rate)
{
    // Rounds half up: at 48000 Hz, 71999 frames give 1 second and 72000 give 2; a rate of zero or
    // below gives 0.
    return rate > 0 ? std::uint32_t((frames + std::uint64_t(rate) / 2) / std::uint64_t(rate)) : 0;
}

void LedgerKeeper::opened(int logger, const TAudioRecordSession &session, std::shared_ptr<LoudnessTap> loudness)
{
    File file;
    file.logger = logger;
    file.row = session;
    file.line.event = LedgerLine::Event::Open;
    file.line.logger = logger;
    file.line.file = session.FilenameDB;
    file.line.encoder = session.EncoderName;
    file.line.command = session.Command;
    file.line.rate = session.Rate;
    file.line.channels = session.Channels;
    file.openedAt = QDateTime::currentDateTimeUtc();
    file.loudness = std::move(loudness);
    // A handle already held replaces its old entry, and that entry gets no close line.
    m_files[session.EncodeHandle] = file;
    // May write the open line at once when the backend already timed the first sample; it cannot
    // finish the file, as ended is not yet set.
    advance(m_files[session.EncodeHandle]);
    pollWhileWaiting();
}

void LedgerKeeper::closed(const TAudioRecordSession &session, LedgerLine::Ended ended)
{
    const auto found = m_files.find(session.EncodeHandle);
    // A close for a handle never opened, or already finished, is ignored.
    if (found == m_files.end())
        return;
    found->second.row = session;
    found->second.ended = ended;
    found->second.endedAt = QDateTime::currentDateTimeUtc();
    // Finishes at once when the backend's account is already final.
    if (advance(found->second))
        m_files.erase(found);
    pollWhileWaiting();
}

void LedgerKeeper::poll()
{
    for (auto file = m_files.begin(); file != m_files.end();) {
        // erase returns the next iterator, keeping the loop valid while finished files are
        // removed.
        if (advance(file->second))
            file = m_files.erase(file);
        else
            ++file;
    }
    pollWhileWaiting();
}

void LedgerKeeper::pollWhileWaiting()
{
    // A file that has its open line and is still recording needs no polling; the timer stops when
    // every held file is in that state or none is held.
    const bool waiting = std::any_of(m_files.begin(), m_files.end(), [](const auto &file) {
        return !file.second.openWritten || file.second.ended;
    });
    if (!waiting)
        m_poll.stop();
    else if (!m_poll.isActive())
        m_poll.start();
}

bool LedgerKeeper::advance(File &file)
{
    const EncodeAccount account = m_backend.encodeAccount(file.row.EncodeHandle);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!file.openWritten) {
        // Once the open line is written, a later first-sample time reaches only the close line.
        if (account.firstSampleMs)
            file.line.firstSample = QDateTime::fromMSecsSinceEpoch(*account.firstSampleMs);
        // A file that ends before its first sample is timed still gets its open line first,
        // keeping open before close in the ledger.
        if (account.firstSampleMs || file.ended || file.openedAt.msecsTo(now) >= openWaitMs)
            writeOpen(file);
    }
    if (!file.ended)
        return false;
    // A dead encoder may not have put into its file all it read: the file says what it holds.
    if (account.final) {
        // With a final account, only a dead encoder's file is re-measured; otherwise the backend's
        // frame count stands.
        writeClose(file, account, *file.ended == LedgerLine::Ended::EncoderDied);
        return true;
    }
    // Past finishWaitMs the close is written from whatever the account holds, and the file is
    // measured.
    if (file.endedAt.msecsTo(now) >= finishWaitMs) {
        writeClose(file, account, true);
        return true;
    }
    return false;
}

void LedgerKeeper::writeOpen(File &file)
{
    file.openWritten = true;
    append(file.row, file.line);
}

void LedgerKeeper::append(const TAudioRecordSession &row, const LedgerLine &line)
{
    // The ledger lives in the file's own date folder, and the day comes from the session's
    // Start_At, not the current date.
    const QString dateFolder = QFileInfo(row.Filename).path();
    const QDate day = row.Start_At.date();
    const int logger = line.logger;
    // Everything is captured by value, since the write runs later and the File may be erased by
    // then; only a failure yields a continuation.
    m_tasks.post([this, dateFolder, day, line, logger]() -> TaskQueue::Continuation {
        const std::optional<QString> failure = m_writer.append(dateFolder, day, line);
        if (!failure)
            return {};
        return [this, logger, text = *failure] { emit logLine(QStringLiteral("Logger [%1]: %2").arg(logger).arg(text)); };
    });
}

std::shared_ptr<LoudnessTap> LedgerKeeper::loudnessTap(int logger, int rate, int channels)
{
    // Disabled loudness gives nullptr without a word; a failed create gives nullptr with one log
    // line, and the file records without a tap.
    if (!m_loudnessSettings.Enabled)
        return nullptr;
    std::shared_ptr<LoudnessTap> tap = LoudnessTap::create(rate, channels, m_loudnessSettings.TruePeak);
    if (!tap)
        emit logLine(QStringLiteral("Loudness [%1]: pengukur tidak dapat dibuat, rekaman berjalan tanpa loudness.")
                                .arg(logger));
    return tap;
}

void LedgerKeeper::writeLoudness(AudioBackend::Handle encoder)
{
    const auto found = m_files.find(encoder);
    if (found != m_files.end())
        writeMinutes(found->second);
}

std::optional<double> LedgerKeeper::shortTermLoudness(AudioBackend::Handle encoder) const
{
    const auto found = m_files.find(encoder);
    if (found == m_files.end() || !found->second.loudness)
        return std::nullopt;
    return found->second.loudness->shortTerm();
}

std::optional<double> LedgerKeeper::lastMinuteLoudness(AudioBackend::Handle encoder) const
{
    const auto found = m_files.find(encoder);
    return found == m_files.end() ? std::nullopt : found->second.lastMinuteLoudness;
}

std::optional<double> LedgerKeeper::takePeak(AudioBackend::Handle encoder)
{
    const auto found = m_files.find(encoder);
    if (found == m_files.end() || !found->second.loudness)
        return std::nullopt;
    return found->second.loudness->takePeak();
}

void LedgerKeeper::writeMinutes(File &file)
{
    if (!file.loudness)
        return;
    const std::vector<LoudnessTap::Minute> minutes = file.loudness->takeMinutes();
    if (minutes.empty())
        return;
    // Keeps the last drained minute's integrated figure for lastMinuteLoudness.
    file.lastMinuteLoudness = minutes.back().figures.integrated;
    QByteArrayList lines;
    for (const LoudnessTap::Minute &minute : minutes)
        lines.append(LoudnessLine::of(file.logger, file.row.FilenameDB, QDateTime::fromMSecsSinceEpoch(minute.startMs),
                                      minute.figures, file.loudness->measuresTruePeak())
                         .toJson());
    // Written beside the ledger in the recording's date folder, under a name built from the
    // session's start day.
    const QString path = QFileInfo(file.row.Filename).path() + QLatin1Char('/')
        + LoudnessLine::fileName(file.row.Start_At.date());
    const int logger = file.logger;
    // All minutes drained now go into one appendLine call, one JSON line each.
    m_tasks.post([this, path, lines, logger]() -> TaskQueue::Continuation {
        QString error;
        if (LedgerWriter::appendLine(path, lines.join('\n'), &error)) {
            m_loudnessFailed.remove(path);
            return {};
        }
        // m_loudnessFailed is touched only inside tasks; a failing path is logged once, and again
        // only after a write to it has succeeded.
        if (m_loudnessFailed.contains(path))
            return {};
        m_loudnessFailed.insert(path);
        return [this, logger, path, error] {
            emit logLine(QStringLiteral("Logger [%1]: log loudness %2 tidak dapat ditulis: %3").arg(logger).arg(path, error));
        };
    });
}

void LedgerKeeper::writeClose(File &file, const EncodeAccount &account, bool measure)
{
    // Starts from the open line, so file, encoder, command, rate and channels carry over.
    LedgerLine close = file.line;
    // Drains the remaining minutes first, so their write task is queued ahead of the close.
    writeMinutes(file);
    if (const std::optional<LoudnessMeter::Figures> figures = file.loudness ? file.loudness->file() : std::nullopt) {
        close.loudnessMeasured = true;
        close.loudness = figures->integrated;
        close.loudnessRange = figures->range;
        close.peak = figures->peak();
    }
    close.event = LedgerLine::Event::Close;
    close.ended = *file.ended;
    close.frames = qint64(account.frames);
    close.lostFrames = qint64(account.lostFrames);
    // Lost stretches are copied unchanged as (offset, count) pairs.
    for (const auto &[offset, count] : account.lost)
        close.lost.append({qint64(offset), qint64(count)});
    // The account's first sample overrides the open line's, which may be unknown.
    if (account.firstSampleMs)
        close.firstSample = QDateTime::fromMSecsSinceEpoch(*account.firstSampleMs);
    // Skipped without a silence history or without a known first sample.
    if (m_silences && close.firstSample.isValid())
        close.silent = m_silences->silentStretches(close.logger, close.firstSample, close.firstSample.addMSecs(close.spanMs()));
    const QString path = file.row.Filename;
    const QString dateFolder = QFileInfo(path).path();
    const QDate day = file.row.Start_At.date();
    const TAudioRecordSession row = file.row;
    m_tasks.post([this, close, path, dateFolder, day, row, measure]() -> TaskQueue::Continuation {
        LedgerLine line = close;
        // A measured file has RecordingName::removeUnfinishedCopy run first and is then decoded; a
        // failed decode keeps the account's frames. The hash is taken either way.
        if (measure) {
            RecordingName::removeUnfinishedCopy(path);
            if (const std::optional<qint64> frames = AudioFileMeasure::decodedFrames(path))
                line.frames = *frames;
        }
        line.sha256 = AudioFileMeasure::sha256(path);
        const std::optional<QString> failure = m_writer.append(dateFolder, day, line);
        // The continuation runs after every write, failed or not, to correct the row and announce
        // the file.
        return [this, row, line, failure] {
            if (failure)
                emit logLine(QStringLiteral("Logger [%1]: %2").arg(line.logger).arg(*failure));
            correctRow(line.logger, row, line);
            // The record folder is Filename less the separator and FilenameDB: "/rec/d/f.mp3" with
            // "d/f.mp3" gives "/rec". A row whose Filename does not end with FilenameDB is not
            // announced.
            if (row.Filename.endsWith(row.FilenameDB))
                emit fileClosed(line, row.Filename.chopped(row.FilenameDB.size() + 1));
        };
    });
}

void LedgerKeeper::correctRow(int logger, TAudioRecordSession row, const LedgerLine &close)
{
    // row is a copy; the recording log is written only when the rounded seconds differ from its
    // Duration.
    const std::uint32_t length = seconds(std::uint64_t(close.frames), close.rate);
    if (length == row.Duration)
        return;
    row.Duration = length;
    m_recordingLog.LogRecordDuration(logger, row);
}

namespace {

// The recording-log row a closed file should have; invalid Start_At when its
// name does not say when it began.
TAudioRecordSession rowOf(int logger, const LedgerLine &close)
{
    TAudioRecordSession row;
    row.FilenameDB = close.file;
    row.EncoderName = close.encoder;
    // The first path section is taken as the date folder and the rest as the file name.
    row.Start_At = RecordingName::parse(logger, close.file.section(QLatin1Char('/'), 0, 0),
                                        close.file.section(QLatin1Char('/'), 1));
    row.Duration = LedgerKeeper::seconds(std::uint64_t(close.frames), close.rate);
    return row;
}

} // namespace

void LedgerKeeper::recover(int logger, const QString &recordFolder, int folderMode, const QDate &today)
{
    if (recordFolder.isEmpty())
        return;
    m_tasks.post([this, logger, recordFolder, folderMode, today]() -> TaskQueue::Continuation {
        QStringList complaints;
        QList<LedgerLine> closed;
        // Yesterday and then today, both adding to the same complaints list.
        for (const QDate &day : {today.addDays(-1), today})
            closed += LedgerRecovery::recover(recordFolder, folderMode, logger, day, m_writer, &complaints);
        QSet<QString> gone;
        // Closed lines whose file is gone are kept out of the closed-after-stop messages below.
        for (const LedgerLine &line : std::as_const(closed))
            if (!QFileInfo::exists(recordFolder + QLatin1Char('/') + line.file))
                gone.insert(line.file);
        return [this, logger, closed, complaints, gone] {
            for (const QString &complaint : complaints)
                emit logLine(QStringLiteral("Logger [%1]: %2").arg(logger).arg(complaint));
            for (const LedgerLine &line : closed) {
                if (gone.contains(line.file))
                    continue; // said above
                emit logLine(QStringLiteral("Rekaman [%1] %2 ditutup setelah program terhenti, panjang %3 detik.")
                                        .arg(logger)
                                        .arg(line.file)
                                        .arg(seconds(std::uint64_t(line.frames), line.rate)));
            }
        };
    });
}

void LedgerKeeper::reconcile(int logger, const QString &recordFolder, int folderMode, const QDate &today)
{
    if (recordFolder.isEmpty())
        return;
    m_tasks.post([this, logger, recordFolder, folderMode, today]() -> TaskQueue::Continuation {
        QList<TAudioRecordSession> rows;
        QStringList gone;
        // Oldest day first, ending with today; only closed records whose file still exists become
        // rows.
        for (int back = ReconcileDays - 1; back >= 0; --back) {
            const LedgerDay day = LedgerDay::load(recordFolder, folderMode, logger, today.addDays(-back));
            for (const LedgerRecord &record : day.records) {
                if (!record.close)
                    continue;
                if (!QFileInfo::exists(day.pathOf(record.close->file))) {
                    gone.append(record.close->file);
                    continue;
                }
                const TAudioRecordSession row = rowOf(logger, *record.close);
                // A row whose name gives no start time is dropped without a message.
                if (row.Start_At.isValid())
                    rows.append(row);
            }
        }
        return [this, logger, rows, gone] {
            for (const QString &file : gone)
                emit logLine(QStringLiteral("Logger [%1]: berkas %2 tidak ada lagi; tidak dicatat di log rekaman.")
                                        .arg(logger)
                                        .arg(file));
            for (const TAudioRecordSession &row : rows)
                m_recordingLog.LogRecoveredRecording(logger, row);
        };
    });
}

void LedgerKeeper::finish(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Polls on the caller's thread, 20 ms apart, until every file is finished or bound runs out.
    while (!m_files.empty() && std::chrono::steady_clock::now() < deadline) {
        poll();
        if (!m_files.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Past the bound, a missing open line is written and an ended file is closed from its current
    // account and measured; a file still recording gets no close line.
    for (auto &[handle, file] : m_files) {
        if (!file.openWritten)
            writeOpen(file);
        if (file.ended)
            writeClose(file, m_backend.encodeAccount(handle), true);
    }
    m_files.clear();
    m_poll.stop();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The queue gets what is left of bound but never less than 1000 ms, so finish can outlast
    // bound.
    m_tasks.finish(std::max(left, std::chrono::milliseconds(1000)));
}
