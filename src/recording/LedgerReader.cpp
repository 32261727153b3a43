#include "LedgerReader.h"

#include <QFile>

LedgerReader::Result LedgerReader::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Result result;
        result.error = file.errorString();
        return result;
    }
    return read(file);
}

LedgerReader::Result LedgerReader::read(QIODevice &device)
{
    Result result;
    result.opened = true;
    int number = 0;
    while (!device.atEnd()) {
        QByteArray text = device.readLine();
        ++number;
        if (text.endsWith('\n'))
            text.chop(1);
        if (text.trimmed().isEmpty())
            continue; // a blank line says nothing and loses nothing
        QString reason;
        if (const auto line = LedgerLine::fromJson(text, &reason))
            result.lines.append(*line);
        else
            result.bad.append({number, reason});
    }
    return result;
}
