/*
 * Tests CommandLine::split, which breaks a command line into arguments at blanks and tabs while
 * honouring double quotes, and CommandLine::locate, which finds an executable file given as a
 * path, in a program folder, or on PATH, in that order. initTestCase builds a temporary tree
 * holding a program folder and a PATH folder with executable and non-executable scripts, then
 * prepends the PATH folder to PATH; cleanupTestCase restores the old value. The locate rows write
 * the two folders as $F and $P, and resolved() substitutes them in the program, folder and
 * expected result, so the table does not depend on where the temporary directory lands.
 */
#include "platform/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void split_data();
    void split();
    void locate_data();
    void locate();

private:
    // Writes a one-line shell script and gives it owner read and write, adding owner execute only
    // when asked; locate depends on that bit to tell "plain" in the program folder from "plain" on
    // PATH.
    void makeFile(const QString &path, bool executable);
    // Takes the text by value so replace() edits the copy; empty text stays empty, which is how
    // rows express "no folder" and "not found".
    QString resolved(QString text) const;

    QTemporaryDir m_dir;
    QString m_folder;  // the program folder
    QString m_pathDir; // a folder on PATH
    // PATH as found at start, kept so cleanupTestCase can put it back for the rest of the process.
    QByteArray m_oldPath;
};

void tst_CommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("program"));
    m_pathDir = m_dir.filePath(QStringLiteral("path"));
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QDir().mkpath(m_pathDir));
    // A directory named like a program, so the "a folder is no program" row can show locate never
    // returns a directory.
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/subdir")));
    makeFile(m_folder + QStringLiteral("/enc"), true);
    makeFile(m_folder + QStringLiteral("/plain"), false);
    makeFile(m_pathDir + QStringLiteral("/enc"), true);
    // The PATH copy of "plain" is executable while the folder copy is not, so the row for it can
    // only pass if the non-executable folder copy is skipped.
    makeFile(m_pathDir + QStringLiteral("/plain"), true);
    makeFile(m_pathDir + QStringLiteral("/onlypath"), true);
    m_oldPath = qgetenv("PATH");
    // Prepending puts the test folder ahead of any system program with the same name; the ':'
    // separator makes this a Unix-style PATH.
    qputenv("PATH", m_pathDir.toLocal8Bit() + ':' + m_oldPath);
}

void tst_CommandLine::cleanupTestCase()
{
    qputenv("PATH", m_oldPath);
}

void tst_CommandLine::split_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("plain words") << "lame -r -s 44100 - out.mp3"
                                 << QStringList{"lame", "-r", "-s", "44100", "-", "out.mp3"};
    QTest::newRow("runs of blanks and tabs") << "  a   b\t\tc  " << QStringList{"a", "b", "c"};
    QTest::newRow("quoted path with spaces")
        << R"(lame - "/rec/My Station/2026-12-13 10.mp3")"
        << QStringList{"lame", "-", "/rec/My Station/2026-12-13 10.mp3"};
    QTest::newRow("blanks kept inside quotes") << R"(x "a  b" y)" << QStringList{"x", "a  b", "y"};
    QTest::newRow("empty quoted argument") << R"(enc "" out)" << QStringList{"enc", "", "out"};
    QTest::newRow("empty quoted argument last") << R"(enc "")" << QStringList{"enc", ""};
    QTest::newRow("quotes inside a word") << R"(--tt="Morning Show" -)"
                                          << QStringList{"--tt=Morning Show", "-"};
    // Quotes only group characters and never end a word, so the two quoted parts join into one
    // argument.
    QTest::newRow("adjacent quoted parts") << R"("a b""c d")" << QStringList{"a bc d"};
    // A missing closing quote is not an error; the rest of the line becomes the quoted argument.
    QTest::newRow("unterminated quote runs to the end") << R"(enc "a b)" << QStringList{"enc", "a b"};
    QTest::newRow("empty line") << "" << QStringList{};
    QTest::newRow("blanks only") << " \t " << QStringList{};
}

void tst_CommandLine::split()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);
    QCOMPARE(CommandLine::split(commandLine), arguments);
}

void tst_CommandLine::locate_data()
{
    // $F is the program folder, $P the folder on PATH.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("program folder before PATH") << "enc" << "$F" << "$F/enc";
    QTest::newRow("PATH when the folder has none") << "onlypath" << "$F" << "$P/onlypath";
    QTest::newRow("non-executable in folder skipped") << "plain" << "$F" << "$P/plain";
    QTest::newRow("no program folder") << "enc" << "" << "$P/enc";
    QTest::newRow("nowhere") << "no-such-encoder" << "$F" << "";
    QTest::newRow("a folder is no program") << "subdir" << "$F" << "";
    QTest::newRow("path given") << "$P/onlypath" << "$F" << "$P/onlypath";
    QTest::newRow("path given, not executable") << "$F/plain" << "$F" << "";
    QTest::newRow("path given, missing") << "$F/onlypath" << "$F" << "";
    QTest::newRow("empty") << "" << "$F" << "";
}

void tst_CommandLine::locate()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    // Rows with "$P/..." or "$F/..." as the program hand locate a full path, which must be checked
    // as it stands rather than searched for.
    QCOMPARE(CommandLine::locate(resolved(program), resolved(folder)), resolved(expected));
}

void tst_CommandLine::makeFile(const QString &path, bool executable)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
}

QString tst_CommandLine::resolved(QString text) const
{
    return text.replace(QStringLiteral("$F"), m_folder).replace(QStringLiteral("$P"), m_pathDir);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
