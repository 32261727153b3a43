/*
 * Tests ElevatedRun: commandFor builds the argument list, running the program directly for root
 * and prefixing pkexec otherwise, and RunElevated starts the program detached and reports its
 * process id. The commandFor rows need no privileges; the RunElevated tests skip unless the
 * effective user is root, since pkexec would otherwise ask for a password or start by itself.
 */
#include "platform/ElevatedRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class tst_ElevatedRun : public QObject
{
    Q_OBJECT

private slots:
    void commandFor_data();
    void commandFor();
    void startsDetachedAndReturns();
    void missingProgramIsNotStarted();
};

void tst_ElevatedRun::commandFor_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<bool>("isRoot");
    QTest::addColumn<QStringList>("command");

    // Root gets the program and its parameters unchanged, with nothing in front.
    QTest::newRow("root runs it directly")
        << "/opt/lampp/lampp" << QStringList{"reloadapache"} << true
        << QStringList{"/opt/lampp/lampp", "reloadapache"};
    QTest::newRow("a user goes through pkexec")
        << "/opt/lampp/lampp" << QStringList{"reloadapache"} << false
        << QStringList{"pkexec", "/opt/lampp/lampp", "reloadapache"};
    QTest::newRow("no parameters") << "/usr/sbin/apachectl" << QStringList{} << false
                                   << QStringList{"pkexec", "/usr/sbin/apachectl"};
    // A space in the program and an empty parameter stay as separate, unsplit entries.
    QTest::newRow("parameters kept whole") << "/x/restart web" << QStringList{"a b", ""} << true
                                           << QStringList{"/x/restart web", "a b", ""};
}

void tst_ElevatedRun::commandFor()
{
    QFETCH(QString, program);
    QFETCH(QStringList, parameters);
    QFETCH(bool, isRoot);
    QFETCH(QStringList, command);
    QCOMPARE(ElevatedRun::commandFor(program, parameters, isRoot), command);
}

// A program that outlives the call: the call returns while it still runs,
// which it could not if it waited for it.
void tst_ElevatedRun::startsDetachedAndReturns()
{
    if (::geteuid() != 0)
        QSKIP("pkexec would ask for a password");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("hang.sh"));
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script writes its pid under a temporary name and renames it, so the test never reads a
    // half-written file; exec keeps that same pid for the sleep that follows.
    file.write("#!/bin/sh\necho $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; exec sleep 30\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));

    qint64 pid = 0;
    // Returning while the script sleeps 30 s shows the call does not wait for it.
    QVERIFY(ElevatedRun::RunElevated(script, {pidFile}, &pid));
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 10000);
    QFile written(pidFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The pid the script wrote matches the one returned, so that pid belongs to the program
    // itself.
    QCOMPARE(written.readAll().trimmed().toLongLong(), pid);
    // Signal 0 only checks that the process is alive; the SIGKILL then ends it.
    QCOMPARE(::kill(pid_t(pid), 0), 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
}

void tst_ElevatedRun::missingProgramIsNotStarted()
{
    if (::geteuid() != 0)
        QSKIP("pkexec itself would start");
    // A missing file and an empty path must both fail rather than start anything.
    QVERIFY(!ElevatedRun::RunElevated(QStringLiteral("/nonexistent/restart"), {}));
    QVERIFY(!ElevatedRun::RunElevated(QString(), {}));
}

QTEST_GUILESS_MAIN(tst_ElevatedRun)
#include "tst_elevatedrun.moc"
