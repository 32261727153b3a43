#pragma once

#include "platform/AudioBackend.h"
#include "platform/TaskQueue.h"
#include "recording/LedgerLine.h"
#include "recording/LedgerWriter.h"
#include "recording/LoudnessSettings.h"
#include "recording/TAudioRecordSession.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>

class LoudnessTap;

class RecordingLogSink;
class SilenceHistory;

// Keeps the loggers' ledgers: the open line of each file once its first
// sample has been timed, and its close line once its encoder has finished the
// file, with what the file holds and its hash. A close line whose frame count
// moves the row's whole seconds corrects the row. Lines are written, and
// files hashed or measured, on a thread of its own, in the order they were
// asked for, so no disk or decoder ever stops the clock or a button; a
// ledger that cannot be written is reported once per file and stops nothing.
// A file measured for loudness gets its minutes' lines in the day's loudness
// log as they end, and its figures in its close line.
//
// Threads: main thread only.
class LedgerKeeper : public QObject
{
    Q_OBJECT
public:
    LedgerKeeper(AudioBackend &backend, RecordingLogSink &recordingLog, TaskQueue::Mode mode);

    // A file began to be written by `session.EncodeHandle`; `loudness`, when
    // given, measures what its encoder is fed.
    void opened(int logger, const TAudioRecordSession &session, std::shared_ptr<LoudnessTap> loudness = nullptr);

    void setLoudnessSettings(const LoudnessSettings &settings) { m_loudnessSettings = settings; }
    const LoudnessSettings &loudnessSettings() const { return m_loudnessSettings; }
    // A meter for a new file of `logger`, as the settings ask: nothing when
    // loudness is off, or when the meter cannot be made (said in the
    // activity log; the file is recorded all the same).
    std::shared_ptr<LoudnessTap> loudnessTap(int logger, int rate, int channels);
    // Once a second: the minutes the file of `encoder` ended go to the day's loudness log.
    void writeLoudness(AudioBackend::Handle encoder);
    // The latest short-term loudness of the file of `encoder`; nothing when
    // not measured or silent.
    std::optional<double> shortTermLoudness(AudioBackend::Handle encoder) const;
    // The integrated loudness of the file's last whole minute written; none
    // while unmeasured or when that minute was silent.
    std::optional<double> lastMinuteLoudness(AudioBackend::Handle encoder) const;
    // The highest peak of what `encoder`'s file was fed since the last call.
    std::optional<double> takePeak(AudioBackend::Handle encoder);
    // The file of `session.EncodeHandle` ended; its row has the duration
    // `session.Duration`.
    void closed(const TAudioRecordSession &session, LedgerLine::Ended ended);
    // Start-up, before the loggers record: files of `logger` that yesterday's
    // and today's ledgers show opened and never closed (a crash, a power cut)
    // get their close line from the file itself; reconcile() then gives them
    // their rows.
    void recover(int logger, const QString &recordFolder, int folderMode, const QDate &today);
    // At start and whenever the database answers again: every file of the
    // last ReconcileDays days' ledgers with a close line has its row with
    // that duration, inserted when a crash or an outage lost it. A file that
    // is gone is reported and gets no row.
    static constexpr int ReconcileDays = 7;
    void reconcile(int logger, const QString &recordFolder, int folderMode, const QDate &today);
    // Shutdown, after every encoder was stopped: waits until each file that
    // ended has its close line, or `bound` ran out.
    void finish(std::chrono::milliseconds bound);

    // What the close line's `silent` holds; none until the alerts watch the levels.
    void setSilenceHistory(const SilenceHistory *history) { m_silences = history; }

    // Whole seconds of `frames` at `rate`, rounded to the nearest.
    static std::uint32_t seconds(std::uint64_t frames, int rate);

signals:
    void logLine(const QString &text);
    // A close line was written; `recordFolder` is the file's record folder.
    void fileClosed(const LedgerLine &close, const QString &recordFolder);

private:
    struct File
    {
        int logger = 0;
        TAudioRecordSession row;
        LedgerLine line;
        bool openWritten = false;
        std::optional<LedgerLine::Ended> ended;
        QDateTime openedAt;
        QDateTime endedAt;
        std::shared_ptr<LoudnessTap> loudness;
        std::optional<double> lastMinuteLoudness; // integrated, of the last whole minute written
    };

    void poll();
    // Polls only while a file waits for its first sample's time or its
    // encoder's end: a file simply being recorded needs nothing.
    void pollWhileWaiting();
    // True when the file is done with.
    bool advance(File &file);
    void writeOpen(File &file);
    void writeClose(File &file, const EncodeAccount &account, bool measure);
    void writeMinutes(File &file);
    void append(const TAudioRecordSession &row, const LedgerLine &line);
    void correctRow(int logger, TAudioRecordSession row, const LedgerLine &close);

    AudioBackend &m_backend;
    RecordingLogSink &m_recordingLog;
    const SilenceHistory *m_silences = nullptr;
    std::map<AudioBackend::Handle, File> m_files;
    QTimer m_poll;
    LoudnessSettings m_loudnessSettings;
    LedgerWriter m_writer; // the queue's thread only
    // The queue's thread only: loudness logs whose last write failed, so an
    // outage is told once however many files it spans.
    QSet<QString> m_loudnessFailed;
    TaskQueue m_tasks;     // last: it goes first, while what its tasks use is still there
};
