#pragma once

#include <QByteArray>
#include <QString>

// The desktop entry that starts the program when the user logs in: a file in
// the session's autostart folder whose Exec line is the executable's full path.
class AutostartEntry
{
public:
    static const QString Name;

    AutostartEntry(QString autostartFolder, QString executablePath);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is not set.
    static QString defaultFolder();

    // The path as one argument of an Exec line: double-quoted when it holds a
    // character the entry format reserves, '%' doubled, then escaped as a
    // string value of the file.
    static QString execValue(const QString &executablePath);

    QString fileName() const;
    QByteArray contents() const;
    bool exists() const;

    // Writes the entry, making its folder when missing. False with a reason
    // in `error` when it could not be written.
    bool create(QString *error) const;
    // Deletes the entry; one that is not there counts as removed.
    bool remove(QString *error) const;

private:
    QString m_folder;
    QString m_executablePath;
};
