/*
 * Builds and reads back the names of recordings and their date folders, and names the hidden
 * unfinished copy beside a recording. parse() inverts dateFolder() and baseName() plus counter and
 * extension, checking logger and calendar so that only names the program gives come back valid.
 */
#include "RecordingName.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString DayFormat = QStringLiteral("yyyy-MM-dd");
const QString MonthFormat = QStringLiteral("yyyy-MM");

} // namespace

QString RecordingName::dateFolder(const QDate &day, bool daily)
{
    return day.toString(daily ? DayFormat : MonthFormat);
}

QString RecordingName::baseName(int logger, const QDateTime &startAt, bool daily)
{
    // Every hourly file of a month would share its name with the same hour of
    // every other day, so month folders name the day too.
    const QString time = startAt.toString(daily ? QStringLiteral("HH-mm-ss") : QStringLiteral("dd_HH-mm-ss"));
    // Logger 3 starting at 14:05:09 on the 12th gives "3_14-05-09" in a day folder and
    // "3_12_14-05-09" in a month folder.
    return QStringLiteral("%1_%2").arg(logger).arg(time);
}

QDate RecordingName::parseDateFolder(const QString &dateFolder, bool *daily)
{
    // The patterns check only the digit shape; QDate::fromString then rejects a day or month that
    // does not exist, and \z anchors at the very end so a trailing newline fails.
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}\\z"));
    static const QRegularExpression month(QStringLiteral("^\\d{4}-\\d{2}\\z"));
    *daily = day.match(dateFolder).hasMatch();
    if (*daily)
        return QDate::fromString(dateFolder, DayFormat);
    if (month.match(dateFolder).hasMatch())
        return QDate::fromString(dateFolder, MonthFormat);
    return {};
}

QDateTime RecordingName::parse(int logger, const QString &dateFolder, const QString &fileName)
{
    bool daily = false;
    const QDate folderDate = parseDateFolder(dateFolder, &daily);
    if (!folderDate.isValid())
        return {};
    // Groups are logger, [day,] hour, minute, second, counter; the counter has no leading zero and
    // at most nine digits, so toLongLong cannot overflow.
    static const QRegularExpression dayName(
        QStringLiteral("^(\\d)_(\\d{2})-(\\d{2})-(\\d{2})(?:-([1-9]\\d{0,8}))?\\.(?:mp3|m4a)\\z"));
    static const QRegularExpression monthName(
        QStringLiteral("^(\\d)_(\\d{2})_(\\d{2})-(\\d{2})-(\\d{2})(?:-([1-9]\\d{0,8}))?\\.(?:mp3|m4a)\\z"));
    const QRegularExpressionMatch m = (daily ? dayName : monthName).match(fileName);
    if (!m.hasMatch() || m.captured(1).toInt() != logger)
        return {};
    // The counter starts at 2: "-1" was never written.
    const int counterGroup = daily ? 5 : 6;
    if (m.hasCaptured(counterGroup) && m.captured(counterGroup).toLongLong() < 2)
        return {};
    int field = 2;
    QDate date = folderDate;
    // The day comes from the name and the year and month from the folder, so day 31 in a 30-day
    // month gives an invalid date and the file is refused.
    if (!daily)
        date = QDate(folderDate.year(), folderDate.month(), m.captured(field++).toInt());
    const QTime time(m.captured(field).toInt(), m.captured(field + 1).toInt(), m.captured(field + 2).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString RecordingName::unfinishedCopy(const QString &recording)
{
    const QFileInfo info(recording);
    // A recording "/rec/3_14-05-09.m4a" gives "/rec/.3_14-05-09.m4a.part".
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

void RecordingName::removeUnfinishedCopy(const QString &recording)
{
    QFile::remove(unfinishedCopy(recording));
}
