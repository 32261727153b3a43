/*
 * Loads RetentionSettings from small config.ini files and checks the values kept, the lines Load
 * logs for values it rejects or raises, and the days after which files go. A second test reads the
 * archive keys, saves changed settings and loads them again; a floor set in code does not survive
 * the round trip.
 */
#include "platform/IniFile.h"
#include "retention/RetentionSettings.h"

#include <QTemporaryDir>
#include <QtTest>

class TestRetentionSettings : public QObject
{
    Q_OBJECT

private slots:
    void load_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<int>("minimumDays");
        QTest::addColumn<bool>("diskGuard");
        QTest::addColumn<QStringList>("log"); // parts each line must hold, in order

        // An empty file gives keep days 0, which means nothing is deleted, a floor of 365 and the
        // disk guard on.
        QTest::newRow("nothing stored") << QByteArray() << 0 << 365 << true << QStringList();
        QTest::newRow("a year and a half") << QByteArray("[Retention]\nKeepDays=540\nDiskGuard=0\n") << 540 << 365
                                           << false << QStringList();
        // A lower-case section and lower-case keys are read the same way.
        QTest::newRow("regulator's 42 days") << QByteArray("[retention]\nkeepdays=42\nminimumdays=42\n") << 42 << 42
                                             << true << QStringList();
        QTest::newRow("under the floor is raised")
            << QByteArray("[Retention]\nKeepDays=30\n") << 365 << 365 << true
            << QStringList{QStringLiteral("KeepDays=30 di bawah batas minimum 365 hari, dinaikkan ke 365")};
        // A rejected value is logged once and falls back: keep days to 0, the floor to 365. A
        // number beyond 32 bits is rejected too, and so is text with trailing letters.
        QTest::newRow("negative keep") << QByteArray("[Retention]\nKeepDays=-5\n") << 0 << 365 << true
                                       << QStringList{QStringLiteral("KeepDays=-5 tidak berlaku")};
        QTest::newRow("huge keep") << QByteArray("[Retention]\nKeepDays=99999\n") << 0 << 365 << true
                                   << QStringList{QStringLiteral("KeepDays=99999 tidak berlaku")};
        QTest::newRow("beyond 32 bits") << QByteArray("[Retention]\nMinimumDays=99999999999\n") << 0 << 365 << true
                                        << QStringList{QStringLiteral("MinimumDays=99999999999 tidak berlaku")};
        QTest::newRow("words") << QByteArray("[Retention]\nKeepDays=setahun\nMinimumDays=12a\n") << 0 << 365 << true
                               << QStringList{QStringLiteral("KeepDays=setahun tidak berlaku"),
                                              QStringLiteral("MinimumDays=12a tidak berlaku")};
        // The floor is judged first and falls back to 365. Keep days 100 is then raised to that
        // floor, so the two lines come in this order.
        QTest::newRow("negative floor, keep raised to the default floor")
            << QByteArray("[Retention]\nKeepDays=100\nMinimumDays=-1\n") << 365 << 365 << true
            << QStringList{QStringLiteral("MinimumDays=-1 tidak berlaku"), QStringLiteral("dinaikkan ke 365")};
    }

    void load()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, keepDays);
        QFETCH(int, minimumDays);
        QFETCH(bool, diskGuard);
        QFETCH(QStringList, log);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("config.ini"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(config);
        out.close();

        QStringList lines;
        const RetentionSettings s = RetentionSettings::Load(file, &lines);
        QCOMPARE(s.KeepDays, keepDays);
        QCOMPARE(s.MinimumDays, minimumDays);
        QCOMPARE(s.DiskGuard, diskGuard);
        // Each expected part must appear in the line with the same index, so both the order and
        // the count of lines matter.
        QCOMPARE(lines.size(), log.size());
        for (int i = 0; i < log.size(); ++i)
            QVERIFY2(lines[i].contains(log[i]), qPrintable(lines[i]));
        // Zero keep days means no deleting; otherwise the larger of the two values wins. For
        // example, 30 under a floor of 365 comes out as 365.
        QCOMPARE(s.deleteAfterDays(), keepDays == 0 ? 0 : std::max(keepDays, minimumDays));
    }

    void archiveKeysAndSave()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("config.ini"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[Retention]\nMinimumDays=28\n[Archive]\nCommand=rclone copyto {file} s3:b/{name}\nRequired=1\n");
        out.close();
        QStringList lines;
        RetentionSettings s = RetentionSettings::Load(file, &lines);
        QCOMPARE(s.ArchiveCommand, QStringLiteral("rclone copyto {file} s3:b/{name}"));
        QVERIFY(s.ArchiveRequired);
        s.KeepDays = 90;
        s.DiskGuard = false;
        s.MinimumDays = 1; // only config.ini lowers the floor
        s.SaveRetention(file);
        const RetentionSettings again = RetentionSettings::Load(file, &lines);
        QCOMPARE(again.KeepDays, 90);
        QCOMPARE(again.DiskGuard, false);
        QCOMPARE(again.MinimumDays, 28);
        // Neither load logged anything: 90 is above the floor of 28, so nothing needed raising.
        QVERIFY(lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRetentionSettings)
#include "tst_retentionsettings.moc"
