#pragma once

#include "alerts/DiskProbe.h"
#include "platform/TaskQueue.h"

#include <QObject>

// Runs the DiskProbe on a worker of its own, so a slow filesystem never holds
// up the window. check() and checked() belong to the main thread; a check
// asked for while the previous one still runs is skipped.
class DiskMonitor : public QObject
{
    Q_OBJECT
public:
    explicit DiskMonitor(QObject *parent = nullptr);

    // Main thread. False when the previous check is still running.
    bool check(const QList<DiskProbe::Target> &targets, qint64 nowMs);

signals:
    // Main thread, once per check that ran.
    void checked(const QList<DiskProbe::Report> &reports);

private:
    DiskProbe m_probe; // the worker's
    // Last, so it goes first: a running check ends while the probe is there.
    TaskQueue m_tasks;
};
