#pragma once

#include "app/ActivityLogFile.h"

#include <QObject>
#include <QStringList>

// The activity log: newest line first, cleared when it already holds more than
// 200 lines. Every line also goes to the log file, which keeps them all.
class ActivityLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int ClearAbove = 200;

    explicit ActivityLog(ActivityLogFile file = ActivityLogFile(QString()), QObject *parent = nullptr);

    // Puts the clock's date and time, " : " and the text on top.
    void AddLogLine(const QString &text);
    void clear();

    const QStringList &lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }

    static QString timeStamp();

signals:
    void lineAdded(const QString &line);
    void cleared();

private:
    ActivityLogFile m_file;
    QStringList m_lines;
};
