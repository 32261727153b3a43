#pragma once

#include "retention/OwnRecording.h"
#include "retention/RetentionLogger.h"
#include "retention/RetentionSettings.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class ArchiveRecord;
class LedgerIndex;

// One pass of retention over the loggers' record folders; plain and
// synchronous, run on the retention thread.
//
// By age: a logger's own file (RecordFolder) dated more than
// deleteAfterDays() before `today` goes. The disk guard: on a filesystem that
// holds a record folder and has room for less than GuardLowHours of what the
// loggers there write, the oldest own files older than the floor go, oldest
// first across those loggers, until there is room for GuardTargetHours. When
// the archive is required, only archived files go either way.
class RetentionPass
{
public:
    static constexpr int GuardLowHours = 2;
    static constexpr int GuardTargetHours = 6;

    // A filesystem the guard could not bring back above GuardLowHours.
    struct Shortage
    {
        QList<int> loggers;
        qint64 freeBytes = 0;
        qint64 neededBytes = 0; // room for GuardLowHours
    };

    struct Hooks
    {
        const LedgerIndex *ledger = nullptr;
        const ArchiveRecord *archive = nullptr; // consulted when ArchiveRequired
        std::function<void(const QString &line)> log;
        std::function<void(const Shortage &)> shortage;
        std::function<void()> pace; // after each deletion
        std::function<void()> removed; // a file was deleted
        // Filesystems whose shortage was already told, kept across passes so
        // that its beginning and its end are told once each; without it
        // every pass tells.
        QSet<dev_t> *toldShortages = nullptr;
    };

    RetentionPass(RetentionSettings settings, Hooks hooks);

    // Retention by age and the disk guard; one summary line per logger.
    void run(const QList<RetentionLogger> &loggers, const QDate &today);
    // The disk guard alone; silent unless it deletes or cannot help.
    void guard(const QList<RetentionLogger> &loggers, const QDate &today);

    static QString sizeText(qint64 bytes);

private:
    struct Summary
    {
        int files = 0;
        qint64 bytes = 0;
    };
    struct Folder;
    void pass(const QList<RetentionLogger> &loggers, const QDate &today, bool byAge);
    bool mayDelete(const OwnRecording &file) const;
    void guardDevice(QList<Folder *> folders, const QDate &today);
    void tellShortage(const QList<Folder *> &folders, qint64 free, qint64 low, bool isShort);
    bool removeOne(Folder &folder, qsizetype index);

    RetentionSettings m_settings;
    Hooks m_hooks;
};
