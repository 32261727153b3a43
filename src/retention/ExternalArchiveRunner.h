#pragma once

#include "retention/ArchiveCommandRunner.h"

#include <mutex>

class QEventLoop;

// Archive commands through the program's external-command runner, waited
// for on the archive thread by an event loop of its own.
class ExternalArchiveRunner : public ArchiveCommandRunner
{
public:
    // An hour's file to a slow remote can take long; a hung one cannot.
    static constexpr int DefaultTimeoutMs = 30 * 60 * 1000;

    explicit ExternalArchiveRunner(int timeoutMs = DefaultTimeoutMs) : m_timeoutMs(timeoutMs) {}

    Outcome run(const QStringList &arguments, const QMap<QString, QString> &environment) override;
    void cancel() override;

private:
    const int m_timeoutMs;
    std::mutex m_mutex;
    QEventLoop *m_loop = nullptr; // while run() waits
    bool m_cancelled = false;
};
