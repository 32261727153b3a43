#pragma once

#include <QObject>
#include <QStringList>

// The activity log: newest line first, cleared when it already holds more than
// 200 lines. Not saved anywhere.
class ActivityLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int ClearAbove = 200;

    explicit ActivityLog(QObject *parent = nullptr);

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
    QStringList m_lines;
};
