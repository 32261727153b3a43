/*
 * Keeps the newest-first list the window shows and hands every line, with the clock's time, to the
 * file writer. The window follows the list through lineAdded and cleared.
 */
#include "ActivityLog.h"

#include "platform/Clock.h"

#include <QLocale>

ActivityLog::ActivityLog(ActivityLogFile file, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
{
}

QString ActivityLog::timeStamp()
{
    const QDateTime now = Clock::current().now();
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + now.time().toString(QStringLiteral("HH:mm:ss"));
}

void ActivityLog::AddLogLine(const QString &text)
{
    // Checked before adding, so the list reaches 201 lines and the next call empties it before
    // adding, leaving one; the file still keeps every line.
    if (m_lines.size() > ClearAbove)
        clear();
    m_file.append(Clock::current().now(), text);
    const QString line = timeStamp() + QStringLiteral(" : ") + text;
    m_lines.prepend(line);
    emit lineAdded(line);
}

void ActivityLog::clear()
{
    m_lines.clear();
    emit cleared();
}
