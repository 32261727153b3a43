#include "ClipRange.h"

#include <QRegularExpression>

QDateTime ClipRange::parseTime(const QString &text)
{
    // fromString alone lets through what the format does not say (a sign, a
    // shorter field), so the shape is checked first.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$"));
    if (!shape.match(text).hasMatch())
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime moment(date, time);
    // A moment skipped by a change of the clock is no moment of a recording.
    return moment.isValid() && moment.time() == time ? moment : QDateTime();
}

QString ClipRange::check(const QString &logger, const QString &from, const QString &to, ClipRange *range)
{
    static const QRegularExpression loggerShape(QStringLiteral("^[1-4]$"));
    if (!loggerShape.match(logger).hasMatch())
        return QStringLiteral("Nomor logger harus 1 sampai 4.");
    const QDateTime start = parseTime(from);
    const QDateTime end = parseTime(to);
    if (!start.isValid() || !end.isValid())
        return QStringLiteral("Waktu harus ditulis YYYY-MM-DDTHH:MM:SS dan berupa tanggal dan jam yang ada.");
    if (end <= start)
        return QStringLiteral("Waktu akhir harus sesudah waktu mulai.");
    if (start.secsTo(end) > MaxSeconds)
        return QStringLiteral("Klip paling panjang 3 jam.");
    *range = {logger.toInt(), start, end};
    return {};
}

QString ClipRange::baseName() const
{
    const QString format = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
    return QStringLiteral("logger%1_%2_%3").arg(Logger).arg(From.toString(format), To.toString(format));
}
