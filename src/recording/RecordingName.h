#pragma once

#include <QDateTime>
#include <QString>

// The names the program gives its recordings: a date folder per day
// ("2026-12-12") or per month ("2026-12"), and in it "<logger>_<HH-mm-ss>" (day
// folders) or "<logger>_<dd>_<HH-mm-ss>" (month folders), "-2", "-3" … when
// the name was taken, then ".mp3" or ".m4a". Retention deletes nothing whose
// name does not parse back to the logger it works for.
class RecordingName
{
public:
    static QString dateFolder(const QDate &day, bool daily);
    // The file name without counter and extension.
    static QString baseName(int logger, const QDateTime &startAt, bool daily);

    // The start moment a file of `logger` named `fileName` in the date folder
    // `dateFolder` was given; invalid when either name is not the program's
    // own for that logger (another logger's file, a foreign name, a date that
    // does not exist, a day outside the folder's month). Either folder form
    // is accepted, since FolderMode may have changed since the file was made.
    static QDateTime parse(int logger, const QString &dateFolder, const QString &fileName);

    // The date a folder name stands for (the 1st for a month folder); invalid
    // for any other name.
    static QDate parseDateFolder(const QString &dateFolder, bool *daily);

    // The hidden copy the AAC encoder keeps beside a recording until it ends
    // (".NAME.part"); an encoder killed before leaves it behind.
    static QString unfinishedCopy(const QString &recording);
    // Removes it, if any: the recording itself holds what was written.
    static void removeUnfinishedCopy(const QString &recording);
};
