/*
 * Runs one external program in the background, with no shell, and reports how it ended through one
 * finished() signal. start() finds the program, points its standard input and output at the null
 * device, and starts a single-shot timer next to the QProcess. Four paths end in report(): a
 * program that cannot be found, a failure to start, a normal finish, and a kill after the
 * time-out. report() emits finished() only once and adds the tail of standard error that
 * readErrors() has kept. The child calls setsid(), so the time-out and the destructor kill its
 * whole process group through the negative pid.
 */
#include "ExternalCommand.h"

#include "platform/CommandLine.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <unistd.h>

QString ExternalCommand::Result::describe(const QString &program) const
{
    QString text;
    switch (outcome) {
    case Outcome::Succeeded:
        text = QStringLiteral("Perintah %1 selesai").arg(program);
        break;
    case Outcome::Failed:
        text = QStringLiteral("Perintah %1 gagal dengan status %2").arg(program).arg(exitCode);
        break;
    case Outcome::Crashed:
        text = QStringLiteral("Perintah %1 berhenti mendadak").arg(program);
        break;
    case Outcome::TimedOut:
        text = QStringLiteral("Perintah %1 tidak selesai pada waktunya dan dihentikan").arg(program);
        break;
    case Outcome::NotStarted:
        text = QStringLiteral("Perintah %1 tidak ditemukan atau tidak dapat dijalankan").arg(program);
        break;
    }
    // Only the last non-empty line of the tail is added, trimmed. For example, "warn\nerror: x\n"
    // adds ": error: x".
    const QStringList lines = errorTail.split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        text += QStringLiteral(": ") + lines.last().trimmed();
    return text;
}

ExternalCommand::ExternalCommand(QObject *parent)
    : QObject(parent)
{
}

ExternalCommand::~ExternalCommand()
{
    if (isRunning()) {
        // Nobody waits for the outcome any more; the group goes at once so
        // QProcess's own clean-up does not wait on it.
        ::kill(-pid_t(m_process->processId()), SIGKILL);
        m_process->waitForFinished(1000);
    }
}

bool ExternalCommand::isRunning() const
{
    // This is false before start() and after a lookup that found nothing, because m_process stays
    // null in both cases.
    return m_process && m_process->state() != QProcess::NotRunning;
}

void ExternalCommand::start(const QStringList &arguments, const QProcessEnvironment &extra, int timeoutMs)
{
    Q_ASSERT(!m_process);
    // An empty argument list and a program that cannot be found both leave `program` empty.
    const QString program = arguments.isEmpty() ? QString() : CommandLine::locate(arguments.first(), QString());
    if (program.isEmpty()) {
        // Reported after the caller returns, the same way as every other outcome.
        QTimer::singleShot(0, this, [this] { report({}); });
        return;
    }

    m_process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Variables in `extra` replace system variables that have the same name.
    environment.insert(extra);
    m_process->setProcessEnvironment(environment);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Output nobody reads costs nothing however much of it there is.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // A session of its own, so the time-out ends whatever it started too.
    m_process->setChildProcessModifier([] { ::setsid(); });
    connect(m_process, &QProcess::readyReadStandardError, this, &ExternalCommand::readErrors);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other errors, such as a crash, are followed by QProcess::finished, and that handler
        // reports them.
        if (error == QProcess::FailedToStart)
            report({});
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // Reads what is left on standard error first, so the last lines written before the exit
        // reach the tail.
        readErrors();
        Result result;
        result.exitCode = exitCode;
        // This is checked first because the timer's SIGKILL makes QProcess report CrashExit.
        // Without it, a time-out would read as Crashed.
        if (m_timedOut)
            result.outcome = Outcome::TimedOut;
        else if (status == QProcess::CrashExit)
            result.outcome = Outcome::Crashed;
        else
            result.outcome = exitCode == 0 ? Outcome::Succeeded : Outcome::Failed;
        report(result);
    });

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // processId() is 0 once nothing runs, and kill(0, …) would signal this program's own
        // process group.
        if (!isRunning())
            return;
        m_timedOut = true;
        ::kill(-pid_t(m_process->processId()), SIGKILL);
    });
    // The timer starts before the process, so the time-out counts from the start() call.
    m_timer->start(timeoutMs);
    m_process->start(program, arguments.mid(1));
}

void ExternalCommand::readErrors()
{
    // Only the last ErrorTailBytes are kept. For example, 1500 held plus 1000 read makes 2500, and
    // right(2048) drops the oldest 452 bytes.
    m_errors += m_process->readAllStandardError();
    if (m_errors.size() > ErrorTailBytes)
        m_errors = m_errors.right(ErrorTailBytes);
}

void ExternalCommand::report(Result result)
{
    // The flag limits finished() to one emission, whichever path gets here.
    if (m_reported)
        return;
    m_reported = true;
    // m_timer is null when the program was never found.
    if (m_timer)
        m_timer->stop();
    // The kept bytes are decoded in the local 8-bit encoding.
    result.errorTail = QString::fromLocal8Bit(m_errors);
    emit finished(result);
}
