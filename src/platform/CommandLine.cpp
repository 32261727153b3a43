/*
 * Splits a stored command line into arguments and resolves a program name to an executable path.
 */
#include "CommandLine.h"

#include <QFileInfo>
#include <QStandardPaths>

QStringList CommandLine::split(const QString &commandLine)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool inArgument = false;
    for (const QChar c : commandLine) {
        if (c == u'"') {
            // Quotes are dropped but mark an argument as started, so "" yields an empty argument
            // and `x""y` yields "xy".
            inQuotes = !inQuotes;
            inArgument = true;
        } else if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString CommandLine::locate(const QString &program, const QString &programFolder)
{
    if (program.isEmpty())
        return {};
    // A name containing a slash is checked as given, relative to the working directory, with no
    // search.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    if (!programFolder.isEmpty()) {
        const QString inFolder = QStandardPaths::findExecutable(program, {programFolder});
        if (!inFolder.isEmpty())
            return inFolder;
    }
    return QStandardPaths::findExecutable(program);
}
