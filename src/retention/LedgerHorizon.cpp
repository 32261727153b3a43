/*
 * For each record folder, finds the newest date folder holding a ledger whose name carries a valid
 * day and reads only that ledger. It keeps the latest moment found across all folders. Invalid
 * times never count, and no ledger at all gives an empty result.
 */
#include "LedgerHorizon.h"

#include "recording/LedgerReader.h"
#include "recording/RecordingName.h"

#include <QDir>

namespace {

// The newest ledger of one record folder; empty when it has none.
QString newestLedger(const QString &recordFolder, QDate *day)
{
    const QDir root(recordFolder);
    // Date folders' names sort as their dates do, days and months alike.
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::Reversed);
    for (const QString &folder : folders) {
        bool daily = false;
        if (!RecordingName::parseDateFolder(folder, &daily).isValid())
            continue;
        const QStringList ledgers = QDir(root.filePath(folder))
                                        .entryList({QStringLiteral("ledger-*.jsonl")},
                                                   QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::Reversed);
        // Names sort by their embedded day, so the reversed order meets the newest first. The
        // first name whose day parses wins; a folder with none passes on to the next older date
        // folder.
        for (const QString &name : ledgers) {
            *day = QDate::fromString(name.mid(7, 10), QStringLiteral("yyyy-MM-dd"));
            if (day->isValid())
                return root.filePath(folder) + QLatin1Char('/') + name;
        }
    }
    return QString();
}

} // namespace

std::optional<QDateTime> LedgerHorizon::newest(const QStringList &recordFolders)
{
    std::optional<QDateTime> result;
    const auto consider = [&result](const QDateTime &t) {
        if (t.isValid() && (!result || t > *result))
            result = t;
    };
    for (const QString &folder : recordFolders) {
        QDate day;
        const QString path = newestLedger(folder, &day);
        if (path.isEmpty())
            continue;
        const LedgerReader::Result ledger = LedgerReader::read(path);
        // A ledger with no readable time still says its day was reached.
        consider(QDateTime(day, QTime(0, 0)));
        for (const LedgerLine &line : ledger.lines) {
            if (!line.firstSample.isValid())
                continue;
            // A close line counts at its end: a first sample at 14:00:00 with a span of 3,600,000
            // ms counts as 15:00:00. An open line counts at its first sample.
            consider(line.event == LedgerLine::Event::Close ? line.firstSample.addMSecs(line.spanMs()) : line.firstSample);
        }
    }
    return result;
}
