#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Runs one archive command: no shell, the given environment added to the
// program's, a time-out after which the command is killed, and its exit status
// back. The program binds it to its external-command runner.
class ArchiveCommandRunner
{
public:
    struct Outcome
    {
        bool succeeded = false; // ended by itself with exit status 0
        QString detail;         // why not, for the activity log
    };

    virtual ~ArchiveCommandRunner() = default;
    // From the archive thread; returns when the command has ended and been reaped.
    virtual Outcome run(const QStringList &arguments, const QMap<QString, QString> &environment) = 0;
    // Any thread, at shutdown: a command that runs is ended, and every later
    // run() fails at once.
    virtual void cancel() = 0;
};
