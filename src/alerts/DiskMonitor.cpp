#include "DiskMonitor.h"

DiskMonitor::DiskMonitor(QObject *parent)
    : QObject(parent)
    , m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("disk monitor"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

DiskMonitor::~DiskMonitor()
{
    m_thread.quit();
    m_thread.wait();
}

bool DiskMonitor::check(const QList<DiskProbe::Target> &targets, qint64 nowMs)
{
    if (m_busy.exchange(true))
        return false;
    QMetaObject::invokeMethod(m_worker, [this, targets, nowMs] {
        const QList<DiskProbe::Report> reports = m_probe.probe(targets, nowMs);
        // Back on the monitor's thread; dropped if the monitor is gone by then.
        QMetaObject::invokeMethod(this, [this, reports] {
            m_busy = false;
            emit checked(reports);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    return true;
}
