/*
 * Runs one archive command on the calling thread and blocks it in a private event loop until the
 * command finishes or cancel quits that loop from another thread. The mutex guards the loop
 * pointer and the cancel flag that both methods share.
 */
#include "ExternalArchiveRunner.h"

#include "platform/ExternalCommand.h"

#include <QEventLoop>

ArchiveCommandRunner::Outcome ExternalArchiveRunner::run(const QStringList &arguments,
                                                         const QMap<QString, QString> &environment)
{
    QProcessEnvironment extra;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        extra.insert(it.key(), it.value());

    QEventLoop loop;
    ExternalCommand command;
    ExternalCommand::Result result;
    bool ended = false;
    QObject::connect(&command, &ExternalCommand::finished, &loop, [&](const ExternalCommand::Result &r) {
        result = r;
        ended = true;
        loop.quit();
    });
    {
        std::lock_guard lock(m_mutex);
        // Cancellation is sticky: once cancel has run, every later run returns failure without
        // starting a command.
        if (m_cancelled)
            return {false, QStringLiteral("program berhenti")};
        m_loop = &loop;
    }
    command.start(arguments, extra, m_timeoutMs);
    // Skips the wait when finished was already delivered during start.
    if (!ended)
        loop.exec();
    {
        std::lock_guard lock(m_mutex);
        m_loop = nullptr;
    }
    // Cancelled: the command goes with `command`.
    if (!ended)
        return {false, QStringLiteral("program berhenti")};
    return {result.outcome == ExternalCommand::Outcome::Succeeded,
            result.describe(arguments.value(0))};
}

void ExternalArchiveRunner::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}
