#pragma once

#include "alerts/AlertEvent.h"
#include "platform/ExternalCommand.h"

#include <QObject>
#include <QStringList>

// Runs the station's [Alerts] Command for every alert, with the event in its
// environment (AIRVAULT_EVENT, AIRVAULT_LOGGER, AIRVAULT_SINCE as ISO 8601
// with the offset, AIRVAULT_MESSAGE). Runs may overlap; none is waited for.
// A command that cannot run or fails is reported once, and again only after
// it has succeeded in between. Main thread.
class AlertCommand : public QObject
{
    Q_OBJECT
public:
    explicit AlertCommand(QObject *parent = nullptr);

    // Blanks separate arguments, double quotes keep blanks inside one; empty: no command.
    void setCommandLine(const QString &commandLine);
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }

    void run(const AlertEvent &event);
    static QProcessEnvironment environment(const AlertEvent &event);

signals:
    // A line for the activity log.
    void problem(const QString &text);
    // Every run's end, for those who want to know (tests, mostly).
    void ran(const ExternalCommand::Result &result);

private:
    QStringList m_arguments;
    int m_timeoutMs = ExternalCommand::DefaultTimeoutMs;
    bool m_reported = false;
};
