/*
 * Runs the built program, and a host program beside the test, as separate processes and checks
 * from outside how they start, end and answer. Each test takes a fresh TempProgramFolder and
 * passes its bin folder with --config-dir, so every process in that test works on the same
 * settings folder. startHost launches the host and blocks in waitForWord until it prints "ready".
 * The tests then start the real program against that folder, send signals to the host, or run the
 * real program alone with a command line. Results are read from exit codes and statuses, printed
 * words, and the settings file the folder reads back.
 */
#include "support/TempProgramFolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

// The program as a real process: one instance per settings folder, signals
// that close it through the shutdown sequence, and a command line that
// answers without a display.
class TestProgramEntry : public QObject
{
    Q_OBJECT

    static QString hostProgram() { return QCoreApplication::applicationDirPath() + "/airvault_host"; }
    // The path comes from the environment, and initTestCase fails the whole run if it does not
    // name an executable file.
    static QString realProgram() { return qEnvironmentVariable("AIRVAULT_TEST_BIN"); }

    // Waits until the process has printed the word.
    static bool waitForWord(QProcess &process, const QByteArray &word, int milliseconds)
    {
        QByteArray seen;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            // Each wait lasts at most 100 ms, so the deadline is checked often; once no data came
            // and the process has stopped running, the word can no longer appear and the loop
            // gives up early.
            if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
                return false;
            // Output is gathered across reads, so a word split between two reads is still found.
            seen += process.readAll();
            if (seen.contains(word))
                return true;
        }
        return false;
    }

    // Starts the host program on the temp folder's settings and waits for its start-up to end.
    static bool startHost(const TempProgramFolder &folder, QProcess &host)
    {
        host.setProgram(hostProgram());
        host.setArguments({"--config-dir", folder.binDir()});
        // ForwardedErrorChannel sends the host's stderr to the test's own stderr, leaving only
        // stdout for waitForWord to read.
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
        QProcess host;
        QVERIFY(startHost(folder, host));

        QProcess second;
        // Both channels of the second instance go to the test's console; nothing is read from this
        // process.
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer timer;
        timer.start();
        second.start(realProgram(), {"--config-dir", folder.binDir()});
        QVERIFY(second.waitForFinished(5000));
        const qint64 took = timer.elapsed();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Exiting within the 5 s wait is not enough: the second start must end with code 0 in
        // under 2 s from its start.
        QVERIFY2(took < 2000, qPrintable(QStringLiteral("second start took %1 ms").arg(took)));

        // The host must print "activated" within 3 s and still be running, so the second start did
        // not replace it.
        QVERIFY(waitForWord(host, "activated", 3000));
        QCOMPARE(host.state(), QProcess::Running);
        // terminate sends SIGTERM, and the host gets up to 10 s to end.
        host.terminate();
        QVERIFY(host.waitForFinished(10000));
    }

    void signalsCloseThroughShutdown_data()
    {
        // Each signal is one row, so all three go through the same checks.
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
        // The settings file has no [Main Window] section before the signal, so finding it
        // afterwards shows the shutdown wrote it.
        QVERIFY(!folder.readConfig().contains("[Main Window]"));
        ::kill(pid_t(host.processId()), signalNumber);
        QVERIFY(host.waitForFinished(10000));
        // A process ended by an unhandled signal reports CrashExit, so NormalExit with code 0
        // shows the program caught the signal and quit on its own.
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        // The window position is the shutdown sequence's first step.
        QVERIFY2(folder.readConfig().contains("[Main Window]\nLeft="), folder.readConfig().constData());
    }

    // Answers that need no display, and refusals with the usage code.
    void commandLine_data()
    {
        // The expected output and errors are prefixes of each stream; an empty string means that
        // stream must stay empty.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "airvault 2.0." << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Pemakaian: airvault [opsi]" << "";
        QTest::newRow("unknown") << QStringList{"--rekam"} << 2 << "" << "airvault: Opsi tidak dikenal: rekam";
        QTest::newRow("missing folder") << QStringList{"--config-dir", "/nonexistent/airvault"} << 2 << ""
                                        << "airvault: Folder pengaturan /nonexistent/airvault tidak ada.";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables are removed so these answers are given with no display configured.
        environment.remove("DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        program.setProcessEnvironment(environment);
        program.start(realProgram(), arguments);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        // Matching by prefix lets any text follow, for example whatever follows "airvault 2.0." in
        // the version line.
        QVERIFY2(output.isEmpty() ? out.isEmpty() : out.startsWith(output), qPrintable(out));
        QVERIFY2(errors.isEmpty() ? err.isEmpty() : err.startsWith(errors), qPrintable(err));
    }
};

// The test process itself needs no display; only the programs it starts run the window code.
QTEST_GUILESS_MAIN(TestProgramEntry)
#include "tst_programentry.moc"
