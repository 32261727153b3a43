/*
 * Moves each disk probe off the main thread: the posted task probes, and its continuation emits
 * checked with the reports. A busy queue refuses the check.
 */
#include "DiskMonitor.h"

DiskMonitor::DiskMonitor(QObject *parent)
    : QObject(parent)
    , m_tasks(TaskQueue::Mode::OwnThread, "disk monitor")
{
}

bool DiskMonitor::check(const QList<DiskProbe::Target> &targets, qint64 nowMs)
{
    if (m_tasks.busy())
        return false;
    m_tasks.post([this, targets, nowMs]() -> TaskQueue::Continuation {
        const QList<DiskProbe::Report> reports = m_probe.probe(targets, nowMs);
        return [this, reports] { emit checked(reports); };
    });
    return true;
}
