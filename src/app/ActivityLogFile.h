#pragma once

#include <QDateTime>
#include <QString>

// Where the activity log is kept beyond the window's 200 lines: one UTF-8 file
// a day, activity-YYYY-MM-DD.log, each line written and flushed as it comes,
// and a copy on standard error for a service manager's journal. A file that
// cannot be written is skipped without a word: the log never stops the program.
class ActivityLogFile
{
public:
    // `folder` is created when missing; empty means standard error only.
    explicit ActivityLogFile(QString folder);

    // $XDG_STATE_HOME/airvault, by default ~/.local/state/airvault.
    static QString defaultFolder();
    static QString fileName(const QDate &day);

    const QString &folder() const { return m_folder; }
    // False when the line did not reach the file.
    bool append(const QDateTime &at, const QString &text) const;

private:
    QString m_folder;
};
