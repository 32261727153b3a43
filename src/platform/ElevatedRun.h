#pragma once

#include <QString>
#include <QStringList>

// Runs a program with administrator rights and does not wait for it: directly
// when this process already is root, else through pkexec, which asks the
// operator to confirm.
class ElevatedRun
{
public:
    // The argument vector that runs `program` with `parameters` elevated.
    static QStringList commandFor(const QString &program, const QStringList &parameters, bool isRoot);

    // Starts the program detached, its standard channels on the null device.
    // True when it could be started; `pid` gets its process id (or pkexec's).
    static bool RunElevated(const QString &program, const QStringList &parameters, qint64 *pid = nullptr);
};
