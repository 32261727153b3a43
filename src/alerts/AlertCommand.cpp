/*
 * Runs the configured command once per alert with the event in environment variables, and never
 * waits for it. setCommandLine stores the split arguments. run starts an ExternalCommand whose
 * finished handler frees it, reports a failure only if none has been reported since the last
 * success, and forwards the result.
 */
#include "AlertCommand.h"

#include "platform/CommandLine.h"

AlertCommand::AlertCommand(QObject *parent)
    : QObject(parent)
{
}

void AlertCommand::setCommandLine(const QString &commandLine)
{
    const QStringList arguments = CommandLine::split(commandLine);
    // Equal arguments leave m_reported alone, so reloading unchanged settings does not repeat a
    // failure report.
    if (arguments != m_arguments)
        m_reported = false; // a new command deserves its own report
    m_arguments = arguments;
}

QProcessEnvironment AlertCommand::environment(const AlertEvent &event)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("AIRVAULT_EVENT"), event.name);
    environment.insert(QStringLiteral("AIRVAULT_LOGGER"), event.loggers);
    // Re-expressing the time at its own offset from UTC makes the ISO text end in that offset.
    const QDateTime since = event.since.toOffsetFromUtc(event.since.offsetFromUtc());
    environment.insert(QStringLiteral("AIRVAULT_SINCE"), since.toString(Qt::ISODate));
    environment.insert(QStringLiteral("AIRVAULT_MESSAGE"), event.message);
    return environment;
}

void AlertCommand::run(const AlertEvent &event)
{
    if (m_arguments.isEmpty())
        return;
    auto *command = new ExternalCommand(this);
    const QString program = m_arguments.first();
    connect(command, &ExternalCommand::finished, this, [this, command, program](const ExternalCommand::Result &result) {
        command->deleteLater();
        if (result.outcome == ExternalCommand::Outcome::Succeeded) {
            m_reported = false;
        } else if (!m_reported) {
            m_reported = true;
            emit problem(QStringLiteral("Alarm: ") + result.describe(program));
        }
        emit ran(result);
    });
    command->start(m_arguments, environment(event), m_timeoutMs);
}
