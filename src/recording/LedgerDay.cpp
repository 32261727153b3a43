#include "LedgerDay.h"

#include "recording/LedgerWriter.h"
#include "recording/RecordingTarget.h"

#include <QFileInfo>

LedgerDay LedgerDay::load(const QString &recordFolder, int folderMode, int logger, const QDate &day)
{
    LedgerDay d;
    d.recordFolder = recordFolder;
    d.dateFolder = recordFolder + QLatin1Char('/') + RecordingTarget::dateName(day, folderMode);
    d.ledgerPath = LedgerWriter::pathFor(d.dateFolder, day);
    d.logger = logger;
    d.day = day;
    d.folderMode = folderMode;
    d.ledgerExists = QFileInfo::exists(d.ledgerPath);
    if (d.ledgerExists) {
        d.ledger = LedgerReader::read(d.ledgerPath);
        d.records = LedgerRecord::ofLogger(d.ledger.lines, logger);
    }
    return d;
}
