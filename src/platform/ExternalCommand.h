#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

// A program the station chose, run in the background without a shell: its
// arguments as given, extra variables on top of the program's environment,
// standard output thrown away and the tail of standard error kept for the
// report. A run that outlasts its time-out is killed with everything it
// started. The caller never waits: the outcome arrives as finished().
// Lives and is used on one thread (the main thread in the program).
class ExternalCommand : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Succeeded,     // exit status 0
        Failed,        // ended with another exit status
        Crashed,       // ended by a signal it did not get from us
        TimedOut,      // killed after the time-out
        NotStarted,    // missing, not executable, or could not be started
    };

    struct Result
    {
        Outcome outcome = Outcome::NotStarted;
        int exitCode = 0;
        QString errorTail; // the last lines it wrote to standard error

        // What happened, in Indonesian, for the activity log.
        QString describe(const QString &program) const;
    };

    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr int ErrorTailBytes = 2048;

    explicit ExternalCommand(QObject *parent = nullptr);
    ~ExternalCommand() override;

    // Starts `arguments` (the program first, looked up along PATH when it has
    // no slash). Any start failure is reported through finished() as well,
    // after the call returns. One run per object.
    void start(const QStringList &arguments, const QProcessEnvironment &extra, int timeoutMs = DefaultTimeoutMs);
    bool isRunning() const;

signals:
    void finished(const ExternalCommand::Result &result);

private:
    void report(Result result);
    void readErrors();

    QProcess *m_process = nullptr;
    QTimer *m_timer = nullptr;
    QByteArray m_errors;
    bool m_timedOut = false;
    bool m_reported = false;
};
