/*
 * Tests Preferences over a temporary program folder. Load reports the folder mode in force and the
 * stored autostart choice without changing the settings record. Save writes both FolderMode and
 * AutoStartWindows to config.ini. It creates or removes the autostart entry only when the ticked
 * choice differs from the stored one. Two failures are checked: an unwritable config.ini leaves
 * everything as it was, and an autostart folder that cannot be made keeps the old choice stored
 * while the folder mode is still saved.
 */
#include "app/Preferences.h"
#include "platform/IniFile.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QtTest>

namespace {

const QString App = QStringLiteral("AppSettings");

// A program folder with its settings, store and autostart entry.
struct Fixture
{
    TempProgramFolder folder;
    TAppSettings settings;
    // Members are built in declaration order, so folder exists before entry and preferences use
    // its paths.
    AutostartEntry entry{folder.root() + QStringLiteral("config/autostart"), folder.executable()};
    Preferences preferences{settings, SettingsStore(folder.configFile()), entry};

    QString key(const QString &name) const
    {
        // Reads config.ini afresh on each call and gives "(missing)" when the key is absent.
        return IniFile(folder.configFile()).readString(App, name, QStringLiteral("(missing)"));
    }
};

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void loadShowsTheModeInForceAndTheStoredChoice_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("shownMode");
        QTest::addColumn<bool>("shownAutoStart");
        QTest::newRow("daily, no file") << 0 << QByteArray() << 0 << false;
        QTest::newRow("monthly, ticked") << 1 << QByteArray("[AppSettings]\nAutoStartWindows=1\n") << 1 << true;
        // Any non-zero mode already makes month folders, so it shows as such.
        QTest::newRow("mode 2 acts monthly") << 2 << QByteArray() << 1 << false;
        QTest::newRow("mode -1 acts monthly") << -1 << QByteArray() << 1 << false;
        // Section and key match regardless of case, and the hex value 0x10 is non-zero, so the box
        // shows ticked.
        QTest::newRow("hex true") << 0 << QByteArray("[appsettings]\nautostartwindows=0x10\n") << 0 << true;
        // A value that does not parse falls back to unticked.
        QTest::newRow("junk reads as default") << 0 << QByteArray("[AppSettings]\nAutoStartWindows=ja\n") << 0 << false;
        QTest::newRow("zero") << 0 << QByteArray("[AppSettings]\nAutoStartWindows=0\n") << 0 << false;
    }

    void loadShowsTheModeInForceAndTheStoredChoice()
    {
        QFETCH(int, folderMode);
        QFETCH(QByteArray, config);
        QFETCH(int, shownMode);
        QFETCH(bool, shownAutoStart);
        Fixture f;
        if (!config.isEmpty())
            f.folder.writeConfig(config);
        f.settings.FolderMode = std::int16_t(folderMode);
        const Preferences::Values shown = f.preferences.Load();
        QCOMPARE(shown.FolderMode, shownMode);
        QCOMPARE(shown.AutoStartWindows, shownAutoStart);
        // Load leaves the record's folder mode as it was, even when the shown mode differs from
        // it.
        QCOMPARE(f.settings.FolderMode, std::int16_t(folderMode)); // loading changes nothing
    }

    void saveWritesBothKeysAndTouchesTheEntryOnlyOnAChange_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("entryBefore");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("entryAfter");
        QTest::newRow("ticked now") << QByteArray("[AppSettings]\nAutoStartWindows=0\n") << false << true << "1" << true;
        QTest::newRow("ticked, key missing") << QByteArray() << false << true << "1" << true;
        QTest::newRow("cleared now") << QByteArray("[AppSettings]\nAutoStartWindows=1\n") << true << false << "0" << false;
        // The change is judged against the stored choice, not against the entry's existence. Here
        // stored 1 and ticked 1 is no change, so the missing entry is not remade.
        QTest::newRow("stays ticked, entry gone meanwhile")
            << QByteArray("[AppSettings]\nAutoStartWindows=1\n") << false << true << "1" << false;
        // Stored 0 and cleared 0 is likewise no change, so an entry made elsewhere stays.
        QTest::newRow("stays clear, entry made elsewhere")
            << QByteArray("[AppSettings]\nAutoStartWindows=0\n") << true << false << "0" << true;
        QTest::newRow("cleared, entry already gone")
            << QByteArray("[AppSettings]\nAutoStartWindows=1\n") << false << false << "0" << false;
    }

    void saveWritesBothKeysAndTouchesTheEntryOnlyOnAChange()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, entryBefore);
        QFETCH(bool, ticked);
        QFETCH(QString, stored);
        QFETCH(bool, entryAfter);
        Fixture f;
        if (!config.isEmpty())
            f.folder.writeConfig(config);
        QString error;
        if (entryBefore)
            QVERIFY(f.entry.create(&error));
        f.preferences.Load();

        QVERIFY2(f.preferences.Save({0, ticked}, &error), qPrintable(error));
        QCOMPARE(f.key(QStringLiteral("AutoStartWindows")), stored);
        // FolderMode is written on every save, here 0 for the chosen daily mode.
        QCOMPARE(f.key(QStringLiteral("FolderMode")), QStringLiteral("0")); // written though unchanged
        QCOMPARE(f.entry.exists(), entryAfter);
    }

    void saveSetsTheFolderModeOfTheRecord_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("stored");
        QTest::newRow("monthly") << 1 << 1;
        QTest::newRow("daily") << 0 << 0;
        // A chosen mode of -1 is stored as 1.
        QTest::newRow("nothing chosen counts as monthly, as it would act") << -1 << 1;
    }

    void saveSetsTheFolderModeOfTheRecord()
    {
        QFETCH(int, chosen);
        QFETCH(int, stored);
        Fixture f;
        // Starting from the other mode makes the save's effect on the record visible.
        f.settings.FolderMode = std::int16_t(stored == 0 ? 1 : 0);
        f.preferences.Load();
        QString error;
        QVERIFY(f.preferences.Save({chosen, false}, &error));
        QCOMPARE(f.settings.FolderMode, std::int16_t(stored));
        QCOMPARE(f.key(QStringLiteral("FolderMode")), QString::number(stored));
    }

    void unwritableConfigChangesNothing()
    {
        Fixture f;
        // A folder in the file's place refuses every write, even root's.
        QVERIFY(QDir().mkpath(f.folder.configFile()));
        f.preferences.Load();
        QString error;
        QVERIFY(!f.preferences.Save({1, true}, &error));
        // The error names the config file that could not be written.
        QCOMPARE(error, QStringLiteral("Tidak dapat menulis ke %1").arg(f.folder.configFile()));
        // Neither the record's folder mode nor the autostart entry changes when config.ini cannot
        // be written.
        QCOMPARE(f.settings.FolderMode, std::int16_t(0));
        QVERIFY(!f.entry.exists());
    }

    void entryThatCannotBeMadeLeavesTheOldChoiceStored()
    {
        Fixture f;
        f.folder.writeConfig("[AppSettings]\nFolderMode=0\nAutoStartWindows=0\n");
        // A file where the autostart folder should be.
        QFile blocker(f.folder.root() + QStringLiteral("config/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.preferences.Load();
        QString error;
        // Save reports failure although part of it, the folder mode, was written.
        QVERIFY(!f.preferences.Save({1, true}, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Auto Start tidak dapat diubah: ")), qPrintable(error));
        QVERIFY2(error.contains(blocker.fileName()), qPrintable(error));
        // config.ini says what is in effect; the folder mode was saved.
        QCOMPARE(f.key(QStringLiteral("AutoStartWindows")), QStringLiteral("0"));
        QCOMPARE(f.key(QStringLiteral("FolderMode")), QStringLiteral("1"));
        QCOMPARE(f.settings.FolderMode, std::int16_t(1));

        // Once the way is free, saving again makes the entry.
        QVERIFY(blocker.remove());
        // The stored choice is still 0, so ticking again counts as a change and the entry is made.
        QVERIFY2(f.preferences.Save({1, true}, &error), qPrintable(error));
        QVERIFY(f.entry.exists());
        QCOMPARE(f.key(QStringLiteral("AutoStartWindows")), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
