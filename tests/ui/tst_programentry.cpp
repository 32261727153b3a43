/*
 * Runs the built program and an airvault_host helper as real processes in a TempProgramFolder
 * installation. startHost copies the helper into the installation's bin folder and waits until it
 * prints "ready". The tests then check that a second start of the real program exits at once with
 * code 0 while the host prints "activated", and that SIGTERM, SIGINT and SIGHUP end the host
 * normally after its config has gained a [Main Window] section.
 */
#include "support/TempProgramFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

// The program as a real process: one instance per installation, and signals
// that close it through the shutdown sequence.
class TestProgramEntry : public QObject
{
    Q_OBJECT

    static QString hostProgram() { return QCoreApplication::applicationDirPath() + "/airvault_host"; }
    // Empty when the variable is unset, and initTestCase then stops the run.
    static QString realProgram() { return qEnvironmentVariable("AIRVAULT_TEST_BIN"); }

    // Waits until the process has printed the word.
    static bool waitForWord(QProcess &process, const QByteArray &word, int milliseconds)
    {
        // Keeps every read, so a word split across two reads still matches.
        QByteArray seen;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            // No new data and a process that is not running means it exited, so the wait ends
            // early instead of running out the timer.
            if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
                return false;
            seen += process.readAll();
            if (seen.contains(word))
                return true;
        }
        return false;
    }

    // Starts the host program from the temp installation and waits for its start-up to end.
    static bool startHost(const TempProgramFolder &folder, QProcess &host)
    {
        const QString copy = folder.binDir() + "airvault_host";
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(copy);
        if (!QFile::copy(hostProgram(), copy))
            return false;
        host.setProgram(copy);
        // Only stdout is read for the words; stderr goes straight to the test's own stderr.
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start();
        return waitForWord(host, "ready", 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(realProgram()).isExecutable(), "AIRVAULT_TEST_BIN must name the built program");
        QVERIFY(QFileInfo(hostProgram()).isExecutable());
    }

    void secondStartRaisesTheFirstAndExits()
    {
        TempProgramFolder folder;
        // The real program becomes the installation's executable, so the second start belongs to
        // the same installation as the host.
        QVERIFY(QFile::copy(realProgram(), folder.executable()));
        QProcess host;
        QVERIFY(startHost(folder, host));

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer timer;
        timer.start();
        second.start(folder.executable(), {});
        QVERIFY(second.waitForFinished(5000));
        const qint64 took = timer.elapsed();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // A second start must end within 2 s, well inside the 5 s wait above.
        QVERIFY2(took < 2000, qPrintable(QStringLiteral("second start took %1 ms").arg(took)));

        QVERIFY(waitForWord(host, "activated", 3000));
        QCOMPARE(host.state(), QProcess::Running);
        // terminate() sends SIGTERM so the host closes before the folder goes away.
        host.terminate();
        QVERIFY(host.waitForFinished(10000));
    }

    void signalsCloseThroughShutdown_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalsCloseThroughShutdown()
    {
        QFETCH(int, signalNumber);
        TempProgramFolder folder;
        QProcess host;
        QVERIFY(startHost(folder, host));
        // The section is absent before the signal, so finding it afterwards shows the shutdown
        // wrote it.
        QVERIFY(!folder.readConfig().contains("[Main Window]"));
        ::kill(pid_t(host.processId()), signalNumber);
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        // The window position is the shutdown sequence's first step.
        QVERIFY2(folder.readConfig().contains("[Main Window]\nLeft="), folder.readConfig().constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramEntry)
#include "tst_programentry.moc"
