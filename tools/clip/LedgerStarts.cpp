/*
 * Reads a ledger as one JSON object per line and keeps each named file's first_sample moment in
 * local time. A later line naming the same file overwrites the earlier one.
 */
#include "LedgerStarts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

void LedgerStarts::read(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        const QString name = line.value(QStringLiteral("file")).toString();
        const QDateTime start = QDateTime::fromString(line.value(QStringLiteral("first_sample")).toString(), Qt::ISODateWithMs);
        if (!name.isEmpty() && start.isValid())
            m_starts.insert(name, start.toLocalTime());
    }
}
