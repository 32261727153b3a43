/*
 * Builds the argument vector for an elevated run and starts it detached through QProcess,
 * prefixing pkexec unless the effective user is root.
 */
#include "ElevatedRun.h"

#include <QProcess>

#include <unistd.h>

QStringList ElevatedRun::commandFor(const QString &program, const QStringList &parameters, bool isRoot)
{
    QStringList command{program};
    command += parameters;
    // For example, ("/usr/bin/tool", ["-x"], false) gives ["pkexec", "/usr/bin/tool", "-x"].
    if (!isRoot)
        command.prepend(QStringLiteral("pkexec"));
    return command;
}

bool ElevatedRun::RunElevated(const QString &program, const QStringList &parameters, qint64 *pid)
{
    // The effective user id decides, not the real one.
    const QStringList command = commandFor(program, parameters, ::geteuid() == 0);
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    // Nothing of ours may hold it up: no terminal to read from, no pipe to fill.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The pid returned is that of the first element, so pkexec's when it was prefixed.
    return process.startDetached(pid);
}
