/*
 * Exercises IniFile against files written into a temporary folder: each test writes raw bytes,
 * opens them through IniFile, then compares what its readers return or what bytes its writers
 * leave on disk. The data tables pin down the parsing rules: section and key names match without
 * case, integers may be decimal or hex, and anything that is not wholly a 32-bit number gives the
 * default. They also pin down the editing rules: a changed line stays where it was, and untouched
 * lines keep their bytes. The last tests check failed writes: a folder in the file's place raises
 * IniWriteError, and a file that cannot be replaced whole is left unchanged.
 */
#include "platform/IniFile.h"
#include "support/RootOnly.h"
#include "support/SmallFileSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the path of a fresh file holding exactly these bytes; an empty array still creates
    // an empty file, unlike a path that was never written.
    QString write(const QByteArray &contents)
    {
        // Shared by every call in the process, so each test row gets its own t<n>.ini and no row
        // reads a file left by another.
        static int count = 0;
        const QString name = m_dir.filePath(QStringLiteral("t%1.ini").arg(++count));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(contents);
        return name;
    }

    static QByteArray read(const QString &name)
    {
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void readValues_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");

        // One section shared by most rows; readValues passes 42 as the default, so 42 in the
        // expected column means the value was rejected or not found.
        const QByteArray base = "[AppSettings]\nFolderMode=1\nHex=0x1F\nBad=abc\nNeg=-7\nHuge=99999999999\n"
                                "Spaced  =  12  \nBlank=\nTrailing=12abc\nAllBits=0xFFFFFFFF\n";
        QTest::newRow("plain") << base << "AppSettings" << "FolderMode" << 1;
        QTest::newRow("section case") << base << "APPSETTINGS" << "FolderMode" << 1;
        QTest::newRow("key case") << base << "appsettings" << "foldermode" << 1;
        QTest::newRow("hex") << base << "AppSettings" << "Hex" << 31;
        // 0xFFFFFFFF fits in 32 bits and comes back as its bit pattern, -1, while Huge needs more
        // than 32 bits and falls back to the default.
        QTest::newRow("hex bit pattern") << base << "AppSettings" << "AllBits" << -1;
        QTest::newRow("not a number") << base << "AppSettings" << "Bad" << 42;
        QTest::newRow("negative") << base << "AppSettings" << "Neg" << -7;
        QTest::newRow("beyond 32 bits") << base << "AppSettings" << "Huge" << 42;
        QTest::newRow("spaces around =") << base << "AppSettings" << "Spaced" << 12;
        QTest::newRow("empty value") << base << "AppSettings" << "Blank" << 42;
        QTest::newRow("digits then junk") << base << "AppSettings" << "Trailing" << 42;
        QTest::newRow("missing key") << base << "AppSettings" << "Nope" << 42;
        QTest::newRow("missing section") << base << "Other" << "FolderMode" << 42;
        // A key is looked up only inside its own section: X belongs to [B], so reading it from [A]
        // gives the default.
        QTest::newRow("key of next section not seen") << QByteArray("[A]\n[B]\nX=5\n") << "A" << "X" << 42;
        QTest::newRow("comment line") << QByteArray("[A]\n;X=5\n") << "A" << "X" << 42;
        QTest::newRow("crlf file") << QByteArray("[A]\r\nX=5\r\n") << "A" << "X" << 5;
        // Control and high bytes around the first [A] block, and a last line with no line break,
        // must not stop the parser from finding Y under the later [A] header.
        static const char junk[] = "\x00\xff\xfe[A]\x01\nX=\x02\x03\n[A]\nY=3";
        QTest::newRow("binary junk") << QByteArray(junk, sizeof junk - 1) << "A" << "Y" << 3;
    }

    void readValues()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, expected);
        const IniFile ini(write(contents));
        QCOMPARE(ini.readInteger(section, key, 42), expected);
    }

    void missingFileReadsDefaults()
    {
        const IniFile ini(m_dir.filePath(QStringLiteral("absent.ini")));
        QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("dflt")), QStringLiteral("dflt"));
        QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("B"), 7), 7);
        QCOMPARE(ini.readBool(QStringLiteral("A"), QStringLiteral("B"), true), true);
    }

    void booleans_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        // Only numeric text counts: any non-zero number is true, zero is false, and words such as
        // yes or true leave the default untouched.
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("any non-zero") << QByteArray("-3") << false << true;
        QTest::newRow("hex non-zero") << QByteArray("0x10") << false << true;
        QTest::newRow("text keeps default true") << QByteArray("yes") << true << true;
        QTest::newRow("text keeps default false") << QByteArray("true") << false << false;
    }

    void booleans()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        const IniFile ini(write("[S]\nK=" + value + "\n"));
        // Looked up as s and k against S and K, so the case rule holds for booleans too.
        QCOMPARE(ini.readBool(QStringLiteral("s"), QStringLiteral("k"), defaultValue), expected);
    }

    void writes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // The expected bytes show that a new file gets LF endings and a final line break.
        QTest::newRow("new file") << QByteArray() << "A" << "K" << "1" << QByteArray("[A]\nK=1\n");
        QTest::newRow("replace keeps key position")
            << QByteArray("[A]\nK=1\nL=2\n") << "a" << "k" << "9" << QByteArray("[A]\nK=9\nL=2\n");
        // N goes right after the section's last key, ahead of the blank line that separates [A]
        // from [B].
        QTest::newRow("new key at end of its section")
            << QByteArray("[A]\nK=1\n\n[B]\nX=2\n") << "A" << "N" << "3"
            << QByteArray("[A]\nK=1\nN=3\n\n[B]\nX=2\n");
        QTest::newRow("new section at end of file")
            << QByteArray("[A]\nK=1\n") << "B" << "X" << "2" << QByteArray("[A]\nK=1\n[B]\nX=2\n");
        // A last line with no line break gets one before the new key is added after it.
        QTest::newRow("last line without break")
            << QByteArray("[A]\nK=1") << "A" << "L" << "2" << QByteArray("[A]\nK=1\nL=2\n");
        // Only the changed line is rewritten, as key=value without spaces yet still ending in CR
        // LF like the rest of the file; comments, blank lines and the spaced K line keep their
        // bytes.
        QTest::newRow("comments, blanks and spacing kept")
            << QByteArray("; made by hand\r\n[A]\r\n  K = 1  \r\n# note\r\n\r\n[B]\r\nX = 2\r\n") << "B" << "X" << "5"
            << QByteArray("; made by hand\r\n[A]\r\n  K = 1  \r\n# note\r\n\r\n[B]\r\nX=5\r\n");
    }

    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // isNull tells the new-file row, built from QByteArray(), apart from rows whose file must
        // exist before the write.
        const QString name = before.isNull() ? m_dir.filePath(QStringLiteral("new.ini")) : write(before);
        IniFile ini(name);
        ini.writeString(section, key, value);
        QCOMPARE(read(name), after);
        // The same object must return the value just written, so its reads see its own writes.
        QCOMPARE(ini.readString(section, key, QString()), value);
    }

    void typedWritesReadBack()
    {
        IniFile ini(write(QByteArray()));
        ini.writeInteger(QStringLiteral("N"), QStringLiteral("I"), -123);
        ini.writeBool(QStringLiteral("N"), QStringLiteral("B"), true);
        QCOMPARE(ini.readInteger(QStringLiteral("n"), QStringLiteral("i"), 0), -123);
        // The integer is written in decimal and true as 1, both in the order written, under one
        // new [N] header.
        QCOMPARE(read(ini.fileName()), QByteArray("[N]\nI=-123\nB=1\n"));
    }

    void batchIsOneReplacement()
    {
        const QByteArray before("; hand made\n[A]\nK=1\n\n[B]\nX=2\n");
        const QList<IniFile::Entry> entries = {{QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("9")},
                                               {QStringLiteral("B"), QStringLiteral("Y"), QStringLiteral("3")},
                                               {QStringLiteral("C"), QStringLiteral("Z"), QStringLiteral("4")},
                                               {QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("5")}};
        const QString oneByOne = write(before);
        IniFile sequential(oneByOne);
        for (const IniFile::Entry &e : entries)
            sequential.writeString(e.section, e.key, e.value);

        const QString batched = write(before);
        // A second name for the old file: a replacement leaves it as it was,
        // an in-place rewrite would show through it.
        const QString oldName = batched + QStringLiteral(".old");
        QCOMPARE(::link(qPrintable(batched), qPrintable(oldName)), 0);
        IniFile(batched).writeEntries(entries);

        QCOMPARE(read(batched), read(oneByOne));
        // Keys match without case, so a/k replaces K=1 under the existing [A] header; N joins [A]
        // after K, Y joins [B], and [C] is appended at the end.
        QCOMPARE(read(batched), QByteArray("; hand made\n[A]\nK=9\nN=5\n\n[B]\nX=2\nY=3\n[C]\nZ=4\n"));
        QCOMPARE(read(oldName), before);
    }

    void unwritableFileRaises()
    {
        // A folder where the file should be: refused even for root.
        const QString name = m_dir.filePath(QStringLiteral("folder.ini"));
        QDir().mkdir(name);
        IniFile ini(name);
        try {
            ini.writeInteger(QStringLiteral("A"), QStringLiteral("K"), 1);
            QFAIL("no exception");
        } catch (const IniWriteError &e) {
            // The message carries the path exactly as it was given to IniFile.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Tidak dapat menulis ke %1").arg(name));
        }
    }

    // The folder cannot take a new file but the file itself is writable (a
    // read-only folder mount with the file bound in): a replacement cannot be
    // made, and the file is left as it was rather than written over in place,
    // where a failure halfway would cut it short.
    void aFileThatCannotBeReplacedWholeIsNotWritten()
    {
        const SmallFileSystem disk(m_dir.filePath(QStringLiteral("disk")), "1m");
        AIRVAULT_REQUIRE_ROOT_STEP(disk.mounted(), "mount a small file system");
        const QString name = disk.path() + QStringLiteral("/config.ini");
        const QByteArray before("[A]\nK=1\n");
        {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        const QByteArray file = QFile::encodeName(name);
        const QByteArray folder = QFile::encodeName(disk.path());
        // Bind-mounting the file onto itself makes it its own mount point, so it stays writable
        // after the folder's mount turns read-only below.
        QVERIFY(::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) == 0);
        // If this remount fails, no write is tried; readOnly is still asserted later, so the test
        // fails rather than passing with nothing tested.
        const bool readOnly = ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        bool raised = false;
        if (readOnly) {
            try {
                IniFile(name).writeInteger(QStringLiteral("A"), QStringLiteral("K"), 2);
            } catch (const IniWriteError &) {
                raised = true;
            }
        }
        // The file is read and the bind mount detached before any check, since a failing QVERIFY
        // returns at once and would leave the mount in place.
        const QByteArray after = read(name);
        ::umount2(file.constData(), MNT_DETACH);
        QVERIFY(readOnly);
        QVERIFY(raised);
        QCOMPARE(after, before);
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
