/*
 * Tests the preferences dialog TdlgPreferences through the Program fixture. The fixture gives the
 * dialog an in-memory TAppSettings, a SettingsStore and FeatureSettings over a temporary config
 * file, and an AutostartEntry in a private autostart folder. Tests change the folder-mode list and
 * the autostart box and click Save or Cancel. They then read the file with IniFile, look for the
 * desktop entry and compare the in-memory settings. A failed write keeps the dialog open with
 * nothing changed, and the last test runs a LoggerEngine to show a folder-mode change reaching the
 * next rotated recording.
 */
#include "app/WindowMessages.h"
#include "platform/IniFile.h"
#include "recording/LoggerEngine.h"
#include "support/BoxAnswerer.h"
#include "support/DesktopEntryCheck.h"
#include "support/FakeAudioBackend.h"
#include "support/ManualClock.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TAppConfig.h"
#include "ui/FeatureSettings.h"
#include "ui/TdlgPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

namespace {

// A program folder, the program's settings and the session's autostart
// folder, with the preferences dialog over them.
struct Program
{
    TempProgramFolder folder;
    // Built from the folder's executable, which is why folder is declared first.
    TAppConfig config{folder.executable()};
    TAppSettings settings;
    // Lies inside the temporary root, so tests can check that the folder is never created.
    QString autostartFolder = folder.root() + QStringLiteral("config/autostart");
    QString executable;

    // An empty configText writes no config file at all. A non-empty programPath replaces the
    // folder's executable as the path the entry is made for, such as a path with spaces.
    explicit Program(const QByteArray &configText, QString programPath = QString())
        : executable(programPath.isEmpty() ? folder.executable() : programPath)
    {
        if (!configText.isEmpty())
            folder.writeConfig(configText);
    }

    // Returns a new AutostartEntry for the same folder and executable on each call, so exists()
    // reflects the file as it is now.
    AutostartEntry entry() const { return AutostartEntry(autostartFolder, executable); }

    // The dialog lives on the heap and is returned, so a test can destroy it by leaving a block.
    std::unique_ptr<TdlgPreferences> openDialog()
    {
        auto dialog = std::make_unique<TdlgPreferences>(settings, SettingsStore(folder.configFile()), entry(),
                                                        FeatureSettings::fromConfigFile(folder.configFile()), config,
                                                        nullptr);
        dialog->show();
        // The values arrive with the dialog's own deferred message.
        QCoreApplication::sendPostedEvents(dialog.get(), MSG_STARTUP);
        return dialog;
    }

    // Reads one [AppSettings] key straight from the file. "(missing)" marks an absent key, so the
    // test can tell it from an empty value.
    QString key(const QString &name) const
    {
        return IniFile(folder.configFile()).readString(QStringLiteral("AppSettings"), name, QStringLiteral("(missing)"));
    }
};

} // namespace

class TestDlgPreferences : public QObject
{
    Q_OBJECT

private slots:
    // FolderMode 0 selects the first item and other values, 2 included, select the second. The box
    // is ticked only for a stored 1, not for "x" or a missing key.
    void showsTheSettingsOnItsFirstShow_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("shownMode");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("daily, nothing stored") << 0 << QByteArray() << "Harian" << false;
        QTest::newRow("monthly, autostart on") << 1 << QByteArray("[AppSettings]\nAutoStartWindows=1\n") << "Bulanan"
                                               << true;
        QTest::newRow("mode 2 makes month folders") << 2 << QByteArray("[AppSettings]\nAutoStartWindows=x\n")
                                                    << "Bulanan" << false;
    }

    void showsTheSettingsOnItsFirstShow()
    {
        QFETCH(int, folderMode);
        QFETCH(QByteArray, config);
        QFETCH(QString, shownMode);
        QFETCH(bool, ticked);
        Program program(config);
        // Set in memory rather than in the file: the list follows TAppSettings.
        program.settings.FolderMode = std::int16_t(folderMode);
        auto dialog = program.openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Preferensi"));
        QCOMPARE(dialog->size(), QSize(359, 184));
        auto *mode = child<QComboBox>(*dialog, "edFolderMode");
        QCOMPARE(mode->count(), 2);
        QCOMPARE(mode->itemText(0), QStringLiteral("Harian"));
        QCOMPARE(mode->itemText(1), QStringLiteral("Bulanan"));
        QCOMPARE(mode->currentText(), shownMode);
        auto *autostart = child<QCheckBox>(*dialog, "edAutoStartWindows");
        QCOMPARE(autostart->text(), QStringLiteral("Auto Start di Windows"));
        QCOMPARE(autostart->isChecked(), ticked);
    }

    // The second row checks that a path with spaces still produces a valid Exec line.
    void tickingAndClearingMakesAndRemovesTheEntry_data()
    {
        QTest::addColumn<QString>("programPath"); // empty: the temp program folder's
        QTest::newRow("program folder") << QString();
        QTest::newRow("path with spaces") << "/opt/ORX Audio/Air vault/bin/airvault";
    }

    // Ticking and saving writes AutoStartWindows=1 and creates an entry that DesktopEntryCheck
    // accepts, with the Exec line from AutostartEntry::execValue. A second dialog opens ticked,
    // and clearing the box writes 0 and deletes the entry.
    void tickingAndClearingMakesAndRemovesTheEntry()
    {
        QFETCH(QString, programPath);
        Program program("[AppSettings]\nFolderMode=0\nAutoStartWindows=0\n", programPath);
        const AutostartEntry entry = program.entry();
        {
            auto dialog = program.openDialog();
            child<QCheckBox>(*dialog, "edAutoStartWindows")->setChecked(true);
            child<QPushButton>(*dialog, "btnSave")->click();
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QVERIFY(!dialog->isVisible());
        }
        QCOMPARE(program.key(QStringLiteral("AutoStartWindows")), QStringLiteral("1"));
        QVERIFY(entry.exists());
        QCOMPARE(DesktopEntryCheck::problems(entry.fileName()), QString());
        QFile file(entry.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Matched between newlines, so the Exec line must be a whole line.
        QVERIFY(file.readAll().contains("\nExec=" + AutostartEntry::execValue(program.executable).toUtf8() + '\n'));
        file.close();

        {
            auto dialog = program.openDialog();
            QVERIFY(child<QCheckBox>(*dialog, "edAutoStartWindows")->isChecked());
            child<QCheckBox>(*dialog, "edAutoStartWindows")->setChecked(false);
            child<QPushButton>(*dialog, "btnSave")->click();
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
        }
        QCOMPARE(program.key(QStringLiteral("AutoStartWindows")), QStringLiteral("0"));
        QVERIFY(!entry.exists());
    }

    // The file says 1 but no entry exists. Saving without changes keeps the key at 1 and creates
    // neither the entry nor the autostart folder.
    void savingWithoutChangeLeavesAMissingEntryMissing()
    {
        Program program("[AppSettings]\nAutoStartWindows=1\n");
        program.settings.FolderMode = 1;
        auto dialog = program.openDialog();
        child<QPushButton>(*dialog, "btnSave")->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(program.key(QStringLiteral("AutoStartWindows")), QStringLiteral("1"));
        QCOMPARE(program.key(QStringLiteral("FolderMode")), QStringLiteral("1"));
        QVERIFY(!program.entry().exists());
        QVERIFY(!QFileInfo::exists(program.autostartFolder));
    }

    // After both controls are changed, Cancel leaves the config bytes identical, FolderMode 0 in
    // memory and no autostart folder.
    void cancelChangesNothingAnywhere()
    {
        Program program("[AppSettings]\nFolderMode=0\nAutoStartWindows=0\n");
        const QByteArray before = program.folder.readConfig();
        auto dialog = program.openDialog();
        child<QComboBox>(*dialog, "edFolderMode")->setCurrentIndex(1);
        child<QCheckBox>(*dialog, "edAutoStartWindows")->setChecked(true);
        child<QPushButton>(*dialog, "btnCancel")->click();
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(program.folder.readConfig(), before);
        QCOMPARE(program.settings.FolderMode, std::int16_t(0));
        QVERIFY(!QFileInfo::exists(program.autostartFolder));
    }

    // A directory at the config path makes the write fail. Save then shows one box naming the
    // path, the dialog stays open with a Rejected result, and neither the in-memory mode nor the
    // entry changes.
    void unwritableConfigKeepsTheDialogOpen()
    {
        Program program{QByteArray()};
        // A folder in the file's place: not even root can write it.
        QVERIFY(QDir().mkpath(program.folder.configFile()));
        auto dialog = program.openDialog();
        child<QComboBox>(*dialog, "edFolderMode")->setCurrentIndex(1);
        child<QCheckBox>(*dialog, "edAutoStartWindows")->setChecked(true);
        {
            BoxAnswerer boxes;
            child<QPushButton>(*dialog, "btnSave")->click();
            QCOMPARE(boxes.texts, QStringList({QStringLiteral("Tidak dapat menulis ke %1").arg(program.folder.configFile())}));
        }
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(program.settings.FolderMode, std::int16_t(0));
        QVERIFY(!program.entry().exists());

        // Once the file can be written, the same dialog saves.
        QVERIFY(QDir(program.folder.configFile()).removeRecursively());
        // With the directory gone, the same dialog, still holding its choices, saves on a second
        // click.
        child<QPushButton>(*dialog, "btnSave")->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(program.settings.FolderMode, std::int16_t(1));
        QVERIFY(program.entry().exists());
    }

    // Station 1 is started by hand under the daily layout: a day folder with a time-only file
    // name. Switching to monthly through the dialog leaves the running file and encoder alone. The
    // rotation at the full hour then writes into a month folder, with the day moved into the file
    // name.
    void monthlyFoldersStartWithTheNextRecording()
    {
        Program program("[AppSettings]\nFolderMode=0\n");
        ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 58, 30))};
        FakeAudioBackend backend;
        // One device named "Line In", the device the station records from.
        backend.devices = {{"Line In", true, {{"Line", true}}, false, false}};
        RecordingEventLog events;
        TStation &s = program.settings.station(1);
        s.Active = true;
        s.RecordDeviceName = QStringLiteral("Line In");
        s.RecordFolder = program.folder.root() + QStringLiteral("rec1");
        QVERIFY(QDir().mkpath(s.RecordFolder));
        s.RecordFreq = 44100;
        s.RecordChannels = 1;
        s.Bitrate = 128;
        LoggerEngine engine(backend, program.settings, events, TaskQueue::Mode::Inline);
        events.attach(engine);
        // This sequence brings station 1 to a hand-started recording, which isHandStarted then
        // confirms.
        engine.InitAllDevices();
        engine.StartActiveCaptures();
        engine.StartStopButton(1);
        QVERIFY(engine.logger(1).isHandStarted());
        // A copy, so later checks compare against the session as it was before the change.
        const TAudioRecordSession running = engine.logger(1).session();
        QCOMPARE(running.FilenameDB, QStringLiteral("2026-12-13/1_09-58-30.mp3"));

        auto dialog = program.openDialog();
        child<QComboBox>(*dialog, "edFolderMode")->setCurrentIndex(1);
        child<QPushButton>(*dialog, "btnSave")->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(program.key(QStringLiteral("FolderMode")), QStringLiteral("1"));

        // The running recording goes on into its file.
        QCOMPARE(engine.logger(1).session().Filename, running.Filename);
        QCOMPARE(engine.logger(1).session().EncodeHandle, running.EncodeHandle);
        QVERIFY(engine.logger(1).IsEncoderActive());

        // The next file, at the full hour, lies in the month's folder.
        clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)));
        // The engine holds program.settings, where the dialog saved FolderMode, so this rotation
        // uses the monthly layout.
        engine.RotateRecordings();
        QCOMPARE(engine.logger(1).session().FilenameDB, QStringLiteral("2026-12/1_13_10-00-00.mp3"));
        QVERIFY(QFileInfo(s.RecordFolder + QStringLiteral("/2026-12")).isDir());
        QVERIFY(engine.logger(1).IsEncoderActive());
    }
};

QTEST_MAIN(TestDlgPreferences)
#include "tst_dlgpreferences.moc"
