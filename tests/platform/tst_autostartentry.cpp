/*
 * Checks AutostartEntry, which writes and removes a desktop entry for a given program in a given
 * folder. The escaping test asks execValue for the Exec text of awkward paths, creates the entry
 * and validates it with DesktopEntryCheck. It then rebuilds the command a launcher would run and
 * runs it with /bin/sh against a script that leaves a marker file. The other tests cover the
 * entry's file name and contents, create and remove on fresh, repeated and blocked paths, and the
 * default folder taken from XDG_CONFIG_HOME; every entry lives below the one temporary folder
 * m_dir.
 */
#include "platform/AutostartEntry.h"
#include "support/DesktopEntryCheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The command a launcher runs for the entry's Exec line: string escapes
// undone, then "%%" as "%". Quoting inside Exec follows the rules of a
// POSIX shell's double quotes, so a shell can take it from there.
QString launcherCommand(const QByteArray &contents)
{
    const QString text = QString::fromUtf8(contents);
    // The 6 skips the length of "\nExec=", so the Exec line must follow a newline rather than open
    // the file.
    const int start = text.indexOf(QStringLiteral("\nExec=")) + 6;
    // The value runs from just after "Exec=" up to the next newline.
    const QString value = text.mid(start, text.indexOf(QLatin1Char('\n'), start) - start);
    QString command;
    for (int i = 0; i < value.size(); ++i) {
        QChar c = value.at(i);
        // A backslash with nothing after it is kept as it is.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            // \s, \n, \t and \r become their characters; any other escaped character stands for
            // itself, so a doubled backslash in the file leaves one.
            c = next == QLatin1Char('s') ? QChar(' ') : next == QLatin1Char('n') ? QChar('\n')
              : next == QLatin1Char('t') ? QChar('\t') : next == QLatin1Char('r') ? QChar('\r') : next;
        }
        command += c;
    }
    // Runs on the unescaped text; for example "100%%/airvault" becomes "100%/airvault".
    return command.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

void writeMarkerProgram(const QString &path, const QString &marker)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile program(path);
    QVERIFY(program.open(QIODevice::WriteOnly));
    // The marker path sits in single quotes so the shell writes to it whatever spaces it holds.
    program.write("#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n");
    program.close();
    // The owner execute bit lets sh start the script by its path, as the Exec line names it.
    QVERIFY(program.setPermissions(program.permissions() | QFile::ExeOwner));
}

} // namespace

class TestAutostartEntry : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void execLineQuotesWhatTheFormatReserves_data()
    {
        QTest::addColumn<QString>("folder"); // below a temp folder
        QTest::addColumn<QString>("exec");   // the same below the temp folder, as the entry spells it
        QTest::addColumn<bool>("quoted");

        // Characters the format does not reserve leave the path unquoted.
        QTest::newRow("plain path stays bare") << "opt/airvault/bin" << "opt/airvault/bin/airvault" << false;
        QTest::newRow("spaces") << "Program Files/ORX Airvault" << "Program Files/ORX Airvault/airvault" << true;
        // Each backslash pair in the literal is one backslash in the entry: the file holds \\$,
        // which unescaping turns into \$ and the shell's double quotes into a plain $, and
        // likewise for the backtick and the double quote.
        QTest::newRow("dollar, backtick and double quote")
            << "a$HOME `id` \"q\"" << "a\\\\$HOME \\\\`id\\\\` \\\\\"q\\\\\"/airvault" << true;
        // Eight backslashes in the literal are four in the entry, two after unescaping and one
        // inside the shell's double quotes, giving back\slash again.
        QTest::newRow("backslash") << "back\\slash" << "back\\\\\\\\slash/airvault" << true;
        // A percent sign alone needs no quotes, only doubling.
        QTest::newRow("percent is doubled, quoted or not") << "100%" << "100%%/airvault" << false;
        QTest::newRow("percent beside a space") << "50% off" << "50%% off/airvault" << true;
        // Inside double quotes &, ;, parentheses and the single quote mean nothing to the shell,
        // so they are quoted but not escaped.
        QTest::newRow("shell characters") << "r&d;(1)'s" << "r&d;(1)'s/airvault" << true;
    }

    void execLineQuotesWhatTheFormatReserves()
    {
        QFETCH(QString, folder);
        QFETCH(QString, exec);
        QFETCH(bool, quoted);
        // A fresh subfolder per row keeps each row's entry and marker apart.
        const QTemporaryDir row(m_dir.path() + QStringLiteral("/row-XXXXXX"));
        const QString base = row.path() + QLatin1Char('/');
        const QString executable = base + folder + QStringLiteral("/airvault");
        // Only the part below the temporary folder differs per row; when quotes are expected they
        // wrap the whole path.
        const QString expected = quoted ? QLatin1Char('"') + base + exec + QLatin1Char('"') : base + exec;
        QCOMPARE(AutostartEntry::execValue(executable), expected);

        const AutostartEntry entry(base + QStringLiteral("autostart"), executable);
        QString error;
        QVERIFY2(entry.create(&error), qPrintable(error));
        // An empty string from problems means the checker found nothing wrong with the file.
        QCOMPARE(DesktopEntryCheck::problems(entry.fileName()), QString());

        // A launcher given this entry starts exactly this program.
        const QString marker = base + QStringLiteral("started");
        writeMarkerProgram(executable, marker);
        QFile file(entry.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Exit code 0 and the marker together show that the Exec line, after launcher and shell
        // rules, names the executable exactly.
        QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), launcherCommand(file.readAll())}),
                 0);
        QVERIFY(QFile::exists(marker));
    }

    void entryNamesTheProgram()
    {
        const AutostartEntry entry(m_dir.path() + QStringLiteral("/names"), QStringLiteral("/opt/airvault/bin/airvault"));
        // The file name does not come from the executable's name.
        QCOMPARE(QFileInfo(entry.fileName()).fileName(), QStringLiteral("ORX Airvault.desktop"));
        const QString contents = QString::fromUtf8(entry.contents());
        QVERIFY(contents.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // Each line is looked for as a whole line, in any order after the header.
        for (const QString &line : {QStringLiteral("Type=Application"), QStringLiteral("Name=ORX Airvault"),
                                    QStringLiteral("Exec=/opt/airvault/bin/airvault")})
            QVERIFY2(contents.split(QLatin1Char('\n')).contains(line), qPrintable(line));
    }

    void createMakesTheFolderAndRemoveDeletes()
    {
        const QString folder = m_dir.path() + QStringLiteral("/fresh/config/autostart");
        const AutostartEntry entry(folder, QStringLiteral("/opt/airvault/bin/airvault"));
        // exists is false beforehand, and create has to make the missing parent folders.
        QVERIFY(!entry.exists());
        QString error;
        QVERIFY2(entry.create(&error), qPrintable(error));
        QVERIFY(entry.exists());
        QCOMPARE(entry.fileName(), folder + QStringLiteral("/ORX Airvault.desktop"));

        // Created again, it is simply rewritten.
        QVERIFY(entry.create(&error));
        // A second create leaves just the one file.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({QStringLiteral("ORX Airvault.desktop")}));

        QVERIFY(entry.remove(&error));
        QVERIFY(!entry.exists());
        QVERIFY2(entry.remove(&error), "an entry that is not there counts as removed");
    }

    void failuresSayWhy()
    {
        // A file where the folder should be: neither folder nor entry can be made.
        const QString blocked = m_dir.path() + QStringLiteral("/blocked");
        // An empty file named like the parent folder makes creating that folder fail.
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const AutostartEntry entry(blocked + QStringLiteral("/autostart"), QStringLiteral("/opt/airvault/bin/airvault"));
        QString error;
        QVERIFY(!entry.create(&error));
        QVERIFY2(error.contains(blocked + QStringLiteral("/autostart")), qPrintable(error));
        QVERIFY(!entry.exists());

        // A folder in the entry's place cannot be removed as an entry.
        const AutostartEntry occupied(m_dir.path() + QStringLiteral("/occupied"), QStringLiteral("/x/airvault"));
        // A folder holding a child cannot be removed as a file, nor overwritten by create.
        QVERIFY(QDir().mkpath(occupied.fileName() + QStringLiteral("/inside")));
        QVERIFY(!occupied.remove(&error));
        QVERIFY2(error.contains(occupied.fileName()), qPrintable(error));
        QVERIFY(!occupied.create(&error));
    }

    void defaultFolderFollowsTheConfigHome_data()
    {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << QByteArray("/srv/cfg") << "/srv/cfg/autostart";
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.config/autostart";
        // A value that is not an absolute path falls back to the folder in the home directory.
        QTest::newRow("relative is ignored") << QByteArray("cfg") << QDir::homePath() + "/.config/autostart";
    }

    void defaultFolderFollowsTheConfigHome()
    {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, folder);
        // Saved and put back before QCOMPARE, which returns on failure, so a failing row does not
        // leave the changed value behind.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        const QString actual = AutostartEntry::defaultFolder();
        qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(actual, folder);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostartentry.moc"
