#pragma once

#include "alerts/DiskProbe.h"

#include <QObject>
#include <QThread>

#include <atomic>

// Runs the DiskProbe on a thread of its own, so a slow filesystem never holds
// up the window. check() and checked() belong to the thread that made the
// monitor (the main thread); a check asked for while the previous one still
// runs is skipped.
class DiskMonitor : public QObject
{
    Q_OBJECT
public:
    explicit DiskMonitor(QObject *parent = nullptr);
    ~DiskMonitor() override;

    // Main thread. False when the previous check is still running.
    bool check(const QList<DiskProbe::Target> &targets, qint64 nowMs);

signals:
    // Main thread, once per check that ran.
    void checked(const QList<DiskProbe::Report> &reports);

private:
    QThread m_thread;
    QObject *m_worker; // lives on m_thread
    DiskProbe m_probe; // used on m_thread only
    std::atomic<bool> m_busy{false};
};
