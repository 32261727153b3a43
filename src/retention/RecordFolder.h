#pragma once

#include "retention/OwnRecording.h"

#include <QDate>
#include <QList>
#include <QStringList>

class LedgerIndex;

// One logger's record folder, seen without following a link: a date folder,
// a file or a ledger that is a symbolic link is never entered, read or
// deleted, and every step below the record folder goes through the handle of
// the folder above it (openat, fstatat and unlinkat relative to it), so a
// folder swapped for a link after the scan leads nowhere. The record folder
// itself is opened by its configured path: the operator chose it.
//
// Plain class; a scan and its deletions run on one thread.
class RecordFolder
{
public:
    struct Scan
    {
        // The logger's own files whose deletion the ledger allows, oldest first.
        QList<OwnRecording> deletable;
        // Its own files that must stay whatever their age: named like the
        // program's but missing from their day's ledger, or of a day with no
        // ledger after the ledger began.
        int unlisted = 0;
        // The day of the oldest own file that must stay; invalid if none.
        QDate oldestUnlisted;
        // Indonesian lines for folders that could not be read.
        QStringList problems;
        bool opened = false;
    };

    RecordFolder(int logger, QString path);
    ~RecordFolder();
    RecordFolder(const RecordFolder &) = delete;
    RecordFolder &operator=(const RecordFolder &) = delete;

    // The filesystem the folder lies on; 0 when it cannot be opened.
    dev_t device() const { return m_device; }
    // Room left on that filesystem for an unprivileged writer; -1 when unknown.
    qint64 freeBytes() const;

    // Every file of this logger in date folders of the program's name form.
    // A day whose date folder holds a ledger allows only the files it lists;
    // a day without one allows its files only when it is older than every
    // ledger of the folder (files made before the ledger existed).
    Scan scan(const LedgerIndex &ledger);

    enum class Removal { Removed, Gone, Kept };
    // Deletes the file if it is still the regular file the scan found (same
    // inode), then its date folder if that became empty. Gone: someone else
    // removed it meanwhile, which is no error. Kept comes with an Indonesian
    // reason.
    Removal remove(const OwnRecording &file, QString *reason);

private:
    int m_logger;
    QString m_path;
    int m_fd = -1;
    dev_t m_device = 0;
};
