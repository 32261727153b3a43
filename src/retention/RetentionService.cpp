/*
 * Main-thread front for RetentionPass. A full request and a guard request each wait in their own
 * slot, a newer one replacing an older one, and startNext runs at most one pass at a time on the
 * TaskQueue's thread, full first. The pass gets copies of the request and the settings. Log lines
 * come back through queued calls, and the returned continuation clears m_running, emits
 * passFinished and starts whatever waited meanwhile.
 */
#include "RetentionService.h"

#include <QElapsedTimer>

#include <sys/resource.h>
#include <unistd.h>

RetentionService::RetentionService(const LedgerIndex &ledger, const ArchiveRecord *archive,
                                   std::chrono::milliseconds pace, QObject *parent)
    : QObject(parent)
    , m_ledger(ledger)
    , m_archive(archive)
    , m_pace(pace)
    , m_tasks(TaskQueue::Mode::OwnThread, "retention")
{
}

RetentionService::~RetentionService() = default;

void RetentionService::setSettings(const RetentionSettings &settings)
{
    m_settings = settings;
}

void RetentionService::afterCut(const QList<RetentionLogger> &loggers, const QDate &today)
{
    request(m_full, loggers, today);
}

void RetentionService::checkDisk(const QList<RetentionLogger> &loggers, const QDate &today)
{
    request(m_guard, loggers, today);
}

void RetentionService::request(std::optional<Request> &slot, const QList<RetentionLogger> &loggers,
                               const QDate &today)
{
    slot = Request{loggers, today};
    startNext();
}

void RetentionService::deliver(std::function<void()> call)
{
    // Queued, so that logLine is emitted on this object's thread rather than the worker's.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void RetentionService::startNext()
{
    if (m_running || (!m_full && !m_guard))
        return;
    const bool full = m_full.has_value();
    // A full pass does the guard's work as well.
    const Request request = full ? *m_full : *m_guard;
    // Both slots are emptied, so a guard request that is waiting is dropped when a full one is
    // taken.
    m_full.reset();
    m_guard.reset();
    m_running = true;
    // settings is captured by copy, so a setSettings call during a pass leaves that pass
    // unchanged.
    m_tasks.post([this, full, request, settings = m_settings]() -> TaskQueue::Continuation {
        // Old files can wait; the encoders and the window cannot.
        setpriority(PRIO_PROCESS, pid_t(gettid()), 10);
        RetentionPass::Hooks hooks;
        hooks.ledger = &m_ledger;
        hooks.archive = m_archive;
        hooks.toldShortages = &m_toldShortages;
        hooks.log = [this](const QString &line) { deliver([this, line] { emit logLine(line); }); };
        hooks.removed = [this] { ++m_deletedFiles; };
        hooks.pace = [this] { m_tasks.pause(m_pace); };
        RetentionPass pass(settings, hooks);
        QElapsedTimer timer;
        timer.start();
        if (full)
            pass.run(request.loggers, request.today);
        else
            pass.guard(request.loggers, request.today);
        const qint64 elapsed = timer.elapsed();
        return [this, full, elapsed] {
            m_running = false;
            emit passFinished(full, elapsed);
            startNext();
        };
    });
}
