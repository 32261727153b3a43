#pragma once

#include <QString>
#include <QStringList>

// An encoder's command line as the settings hold it: arguments separated by
// blanks, double quotes around any part that holds blanks.
class CommandLine
{
public:
    // The arguments with their quotes removed; a quoted "" is an empty argument.
    static QStringList split(const QString &commandLine);

    // Full path of an executable program: the path itself when `program` names
    // one, else the first match in `programFolder`, then along PATH. Empty when
    // there is none.
    static QString locate(const QString &program, const QString &programFolder);
};
