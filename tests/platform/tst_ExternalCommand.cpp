/*
 * Tests ExternalCommand, which runs a program with extra environment variables and no shell, and
 * emits finished once with a Result whose outcome, error tail and describe() text are checked.
 * script() writes small /bin/sh scripts into a temporary directory; run() starts a command, waits
 * for finished and makes sure it came exactly once, turning any other pattern into a result no
 * test expects. The tests cover literal arguments and environment, the outcome of missing,
 * non-executable, failing, crashing and very chatty programs, and a timeout that also ends what
 * the command started.
 */
#include "platform/ExternalCommand.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using Outcome = ExternalCommand::Outcome;
// Together with qRegisterMetaType in initTestCase this lets QSignalSpy store a Result and
// value<Result>() get it back.
Q_DECLARE_METATYPE(ExternalCommand::Result)

class tst_ExternalCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString script(const QString &name, const QByteArray &body, bool executable = true) const
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        // Executable scripts keep their permissions plus owner execute; others get only owner read
        // and write so they cannot be run.
        f.setPermissions(executable ? QFile::permissions(path) | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // Runs the command to its end; the outcome as reported.
    static ExternalCommand::Result run(const QStringList &arguments, const QProcessEnvironment &extra = {},
                                       int timeoutMs = ExternalCommand::DefaultTimeoutMs)
    {
        ExternalCommand command;
        QSignalSpy finished(&command, &ExternalCommand::finished);
        command.start(arguments, extra, timeoutMs);
        // Nothing is reported before start() returned.
        if (!finished.isEmpty())
            return {};
        // After 20 s without finished the default Result is returned, which no test compares equal
        // to.
        if (!finished.wait(20000))
            return {};
        const auto result = finished.takeFirst().at(0).value<ExternalCommand::Result>();
        // A second finished arriving within 50 ms turns the result into a Crashed marker with -99
        // and "twice".
        QTest::qWait(50);
        return finished.isEmpty() ? result : ExternalCommand::Result{Outcome::Crashed, -99, QStringLiteral("twice")};
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<ExternalCommand::Result>();
    }

    void environmentAndArgumentsWithoutShell()
    {
        const QString out = m_dir.filePath(QStringLiteral("env.txt"));
        const QString s = script(QStringLiteral("env.sh"),
                                 "{ printf '%s|' \"$@\"; echo; echo \"EVENT=$AIRVAULT_EVENT\"; } > \"$OUT\"");
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("OUT"), out);
        extra.insert(QStringLiteral("AIRVAULT_EVENT"), QStringLiteral("silence"));
        // A shell would expand the $ and split the blank; the program gets both as they are.
        const ExternalCommand::Result result = run({s, QStringLiteral("a b"), QStringLiteral("$HOME;*")}, extra);
        QCOMPARE(int(result.outcome), int(Outcome::Succeeded));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // printf ends every argument with '|', so the output shows "a b" and "$HOME;*" reached the
        // script unchanged.
        QCOMPARE(f.readAll(), QByteArray("a b|$HOME;*|\nEVENT=silence\n"));
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("describedAs");
        QTest::newRow("missing program") << QStringLiteral("no-such-program-here") << int(Outcome::NotStarted)
                                         << QStringLiteral("tidak ditemukan atau tidak dapat dijalankan");
        QTest::newRow("not executable") << QStringLiteral("plain") << int(Outcome::NotStarted)
                                        << QStringLiteral("tidak ditemukan atau tidak dapat dijalankan");
        QTest::newRow("exit status") << QStringLiteral("fails") << int(Outcome::Failed)
                                     << QStringLiteral("gagal dengan status 3: sendmail: no route");
        QTest::newRow("killed by a signal") << QStringLiteral("crashes") << int(Outcome::Crashed)
                                            << QStringLiteral("berhenti mendadak");
        QTest::newRow("megabytes of output")
            << QStringLiteral("chatty") << int(Outcome::Succeeded) << QStringLiteral("selesai: last line");
    }

    void outcomes()
    {
        QFETCH(QString, program);
        QFETCH(int, expected);
        QFETCH(QString, describedAs);
        // Every row writes all scripts again, so each row can run alone.
        script(QStringLiteral("plain"), "exit 0", false);
        script(QStringLiteral("fails"), "echo 'sendmail: no route' >&2; exit 3");
        script(QStringLiteral("crashes"), "kill -SEGV $$");
        // Writes 50 MB to stdout and 20 MB of 'x' to stderr before a last stderr line, so the
        // error tail must stay within ErrorTailBytes and still end with that line, and the run
        // must finish within run()'s 20 s wait.
        script(QStringLiteral("chatty"), "head -c 50000000 /dev/zero; head -c 20000000 /dev/zero | tr '\\0' x >&2; "
                                         "echo >&2; echo 'last line' >&2");
        // The missing program is passed as a bare name; every other row uses a path in the
        // temporary directory.
        const QString path = program.startsWith(QLatin1String("no-such")) ? program : m_dir.filePath(program);
        const ExternalCommand::Result result = run({path});
        QCOMPARE(int(result.outcome), expected);
        QVERIFY(result.errorTail.size() <= ExternalCommand::ErrorTailBytes);
        QVERIFY2(result.describe(program).endsWith(describedAs), qPrintable(result.describe(program)));
    }

    void hangingCommandIsKilledWithWhatItStarted()
    {
        const QString pidFile = m_dir.filePath(QStringLiteral("child.pid"));
        const QString s = script(QStringLiteral("hangs"), "sleep 600 & echo $! > \"$1\"; wait");
        // A 500 ms timeout against a script that waits on a 600 s sleep.
        const ExternalCommand::Result result = run({s, pidFile}, {}, 500);
        QCOMPARE(int(result.outcome), int(Outcome::TimedOut));
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const pid_t child = pid_t(f.readAll().trimmed().toInt());
        QVERIFY(child > 0);
        // The grandchild went with the group (a zombie until init reaps it counts as gone).
        QVERIFY(QTest::qWaitFor([child] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
            // The third field of /proc/<pid>/stat is the process state, and "Z" marks a zombie.
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().split(' ').value(2) == "Z";
        }));
    }
};

QTEST_GUILESS_MAIN(tst_ExternalCommand)
#include "tst_ExternalCommand.moc"
