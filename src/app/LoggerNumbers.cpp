/*
 * Joins logger numbers with a comma and a space, keeping their order and any duplicates.
 */
#include "LoggerNumbers.h"

#include <QStringList>

QString LoggerNumbers::list(const QList<int> &loggers)
{
    QStringList numbers;
    for (int logger : loggers)
        numbers.append(QString::number(logger));
    return numbers.join(QStringLiteral(", "));
}
