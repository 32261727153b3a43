#include "RetentionService.h"

#include <QElapsedTimer>
#include <QPointer>

#include <sys/resource.h>
#include <unistd.h>

RetentionService::RetentionService(const LedgerIndex &ledger, const ArchiveRecord *archive,
                                   std::chrono::milliseconds pace, QObject *parent)
    : QObject(parent)
    , m_ledger(ledger)
    , m_archive(archive)
    , m_pace(pace)
{
    m_thread = std::thread([this] { work(); });
}

RetentionService::~RetentionService()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void RetentionService::setSettings(const RetentionSettings &settings)
{
    std::lock_guard lock(m_mutex);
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
    {
        std::lock_guard lock(m_mutex);
        slot = Request{loggers, today};
    }
    m_wake.notify_all();
}

void RetentionService::deliver(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void RetentionService::work()
{
    pthread_setname_np(pthread_self(), "retention");
    // Old files can wait; the encoders and the window cannot.
    setpriority(PRIO_PROCESS, pid_t(gettid()), 10);

    RetentionPass::Hooks hooks;
    hooks.ledger = &m_ledger;
    hooks.archive = m_archive;
    hooks.toldShortages = &m_toldShortages;
    hooks.log = [this](const QString &line) { deliver([this, line] { emit logLine(line); }); };
    hooks.pace = [this] {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, m_pace, [this] { return m_stop; });
    };

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_full || m_guard; });
        if (m_stop)
            return;
        const bool full = m_full.has_value();
        // A full pass does the guard's work as well.
        const Request request = full ? *m_full : *m_guard;
        m_full.reset();
        m_guard.reset();
        RetentionPass pass(m_settings, hooks);
        lock.unlock();
        QElapsedTimer timer;
        timer.start();
        if (full)
            pass.run(request.loggers, request.today);
        else
            pass.guard(request.loggers, request.today);
        const qint64 elapsed = timer.elapsed();
        deliver([this, full, elapsed] { emit passFinished(full, elapsed); });
        lock.lock();
    }
}
