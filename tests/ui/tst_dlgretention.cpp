/*
 * Tests the retention dialog TdlgRetention, both opened from the preferences dialog's button and
 * built on its own from FeatureSettings. Because the button runs the dialog modally, each
 * ModalDriver is given code to run on the dialog once the ready() predicate holds. Its done flag
 * is checked after the click returns. Results come from the [Retention] section of the config
 * file, from QSignalSpy on retentionChanged and clockConfirmed, and from message boxes caught by
 * BoxAnswerer.
 */
#include "app/WindowMessages.h"
#include "platform/IniFile.h"
#include "support/BoxAnswerer.h"
#include "support/ModalDriver.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TAppConfig.h"
#include "ui/FeatureSettings.h"
#include "ui/TdlgPreferences.h"
#include "ui/TdlgRetention.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

// Unlike the preferences fixture, this one always writes the config, and key reads the [Retention]
// section.
struct Program
{
    TempProgramFolder folder;
    TAppConfig config{folder.executable()};
    TAppSettings settings;

    explicit Program(const QByteArray &configText) { folder.writeConfig(configText); }

    // "(missing)" marks a key the file does not contain.
    QString key(const QString &name) const
    {
        return IniFile(folder.configFile()).readString(QStringLiteral("Retention"), name, QStringLiteral("(missing)"));
    }
};

} // namespace

class TestDlgRetention : public QObject
{
    Q_OBJECT

private slots:
    // The dialog shows KeepDays 400, the disk guard off and the archive command, with the required
    // note visible for Required=1. With no MinimumDays in the file the floor reads 365. Saving 730
    // with the guard on writes both keys but not MinimumDays and emits retentionChanged once. The
    // preferences dialog stays open.
    void showsAndSavesFromThePreferences()
    {
        Program program("[Retention]\nKeepDays=400\nDiskGuard=0\n[Archive]\nCommand=rclone copyto {file} arsip:{name}\n"
                        "Required=1\n");
        // Filled inside the modal dialog and checked after it closes. Each starts at a value the
        // test does not expect, so a driver that never ran would fail.
        QString shownMinimum;
        QString shownArchive;
        bool requiredShown = false;
        bool guardShown = true;
        int keepShown = -1;
        RetentionSettings saved;
        TdlgPreferences preferences(program.settings, SettingsStore(program.folder.configFile()),
                                    AutostartEntry(program.folder.root() + QStringLiteral("autostart"), QString()),
                                    FeatureSettings::fromConfigFile(program.folder.configFile()), program.config, nullptr);
        preferences.show();
        QCoreApplication::sendPostedEvents(&preferences, MSG_STARTUP);
        // Counts only emissions from this point on.
        QSignalSpy changed(&preferences, &TdlgPreferences::retentionChanged);
        auto *button = child<QPushButton>(preferences, "btnRetention");
        QCOMPARE(button->text(), QStringLiteral("Retensi..."));
        ModalDriver<TdlgRetention> driver(
            [&](TdlgRetention &d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("Retensi Rekaman"));
                keepShown = child<QSpinBox>(d, "edKeepDays")->value();
                guardShown = child<QCheckBox>(d, "edDiskGuard")->isChecked();
                shownMinimum = child<QLabel>(d, "lblMinimumDays")->text();
                shownArchive = child<QLineEdit>(d, "edArchiveCommand")->text();
                requiredShown = child<QLabel>(d, "lblArchiveRequired")->isVisible();
                child<QSpinBox>(d, "edKeepDays")->setValue(730);
                child<QCheckBox>(d, "edDiskGuard")->setChecked(true);
                child<QPushButton>(d, "btnSave")->click();
                QCOMPARE(d.result(), int(QDialog::Accepted));
            },
            [](const TdlgRetention &d) { return d.ready(); });
        button->click();
        QVERIFY(driver.done);
        QCOMPARE(keepShown, 400);
        QVERIFY(!guardShown);
        QCOMPARE(shownMinimum, QStringLiteral("365 hari"));
        QCOMPARE(shownArchive, QStringLiteral("rclone copyto {file} arsip:{name}"));
        QVERIFY(requiredShown);
        QCOMPARE(program.key(QStringLiteral("KeepDays")), QStringLiteral("730"));
        QCOMPARE(program.key(QStringLiteral("DiskGuard")), QStringLiteral("1"));
        // The floor is shown but not written by Save.
        QCOMPARE(program.key(QStringLiteral("MinimumDays")), QStringLiteral("(missing)"));
        QCOMPARE(changed.size(), 1);
        // The signal's first argument carries the saved RetentionSettings.
        const auto s = changed.first().first().value<RetentionSettings>();
        QCOMPARE(s.KeepDays, 730);
        QVERIFY(s.DiskGuard);
        QVERIFY(s.ArchiveRequired);
        // The preferences dialog itself stays open, untouched.
        QVERIFY(preferences.isVisible());
    }

    // The clock in doubt is shown with since when and how far it moved;
    // "Jam sudah benar" vouches for it at once, without a Save.
    void aClockInDoubtIsShownAndConfirmed()
    {
        Program program("[Retention]\nKeepDays=400\n");
        TdlgPreferences preferences(program.settings, SettingsStore(program.folder.configFile()),
                                    AutostartEntry(program.folder.root() + QStringLiteral("autostart"), QString()),
                                    FeatureSettings::fromConfigFile(program.folder.configFile()), program.config, nullptr);
        const qint64 since = QDateTime(QDate(2028, 12, 13), QTime(9, 59, 58)).toMSecsSinceEpoch();
        // 730LL * 24 * 3600 * 1000 is 730 days in milliseconds, 63,072,000,000, shown as "730
        // hari". The LL keeps the product in 64 bits, since that value does not fit an int.
        preferences.setClockStatus({false, ClockWatch::Cause::FarAfterLedger, since, 730LL * 24 * 3600 * 1000});
        preferences.show();
        QCoreApplication::sendPostedEvents(&preferences, MSG_STARTUP);
        QSignalSpy confirmed(&preferences, &TdlgPreferences::clockConfirmed);
        // Opens the retention dialog from the preferences button, runs look on it and then
        // cancels, so only actions taken inside look can have any effect.
        const auto open = [&](const std::function<void(TdlgRetention &)> &look) {
            ModalDriver<TdlgRetention> driver(
                [&](TdlgRetention &d) {
                    look(d);
                    child<QPushButton>(d, "btnCancel")->click();
                },
                [](const TdlgRetention &d) { return d.ready(); });
            child<QPushButton>(preferences, "btnRetention")->click();
            QVERIFY(driver.done);
        };
        open([&](TdlgRetention &d) {
            // No archive command: an empty field that says so, and no line on what it keeps.
            QCOMPARE(child<QLineEdit>(d, "edArchiveCommand")->text(), QString());
            QCOMPARE(child<QLineEdit>(d, "edArchiveCommand")->placeholderText(),
                     QStringLiteral("tidak ada perintah arsip"));
            // Without an archive command, the required note stays hidden.
            QVERIFY(!child<QLabel>(d, "lblArchiveRequired")->isVisible());
            QCOMPARE(shownText(child<QLabel>(d, "lblClock")),
                     QStringLiteral("diragukan sejak 13-12-2028 09:59:58: jam sistem 730 hari setelah catatan rekaman "
                                    "terakhir; tidak ada yang dihapus"));
            auto *button = child<QPushButton>(d, "btnClock");
            QVERIFY(button->isVisible());
            QCOMPARE(button->text(), QStringLiteral("Jam sudah benar"));
            button->click();
            QCOMPARE(shownText(child<QLabel>(d, "lblClock")), QStringLiteral("dipercaya"));
            QVERIFY(!button->isVisible());
        });
        // Emitted once although the dialog was then cancelled.
        QCOMPARE(confirmed.size(), 1);
        // Cancel kept nothing else, and the next look finds the clock trusted.
        QCOMPARE(program.key(QStringLiteral("KeepDays")), QStringLiteral("400"));
        // The second opening no longer offers the button, and no second signal arrives.
        open([&](TdlgRetention &d) { QVERIFY(!child<QPushButton>(d, "btnClock")->isVisible()); });
        QCOMPARE(confirmed.size(), 1);
    }

    // With MinimumDays=42, a KeepDays of 0 shows the spin box's special text. 28 is refused with
    // one box and nothing is written, while exactly 42 saves, so the floor itself is allowed.
    void aPeriodUnderTheFloorIsRefused()
    {
        Program program("[Retention]\nKeepDays=0\nMinimumDays=42\n");
        const FeatureSettings features = FeatureSettings::fromConfigFile(program.folder.configFile());
        // Built directly from FeatureSettings read from the file, without the preferences dialog.
        TdlgRetention dialog(features.retention, features.saveRetention, program.config, nullptr);
        dialog.show();
        QCoreApplication::sendPostedEvents(&dialog, MSG_STARTUP);
        // 0 appears as "Simpan semua" instead of a number.
        QCOMPARE(child<QSpinBox>(dialog, "edKeepDays")->text(), QStringLiteral("Simpan semua"));
        child<QSpinBox>(dialog, "edKeepDays")->setValue(28);
        {
            BoxAnswerer boxes;
            child<QPushButton>(dialog, "btnSave")->click();
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("Rekaman harus disimpan sekurang-kurangnya 42 hari.")});
        }
        QVERIFY(dialog.isVisible());
        // The refused Save left the file at 0.
        QCOMPARE(program.key(QStringLiteral("KeepDays")), QStringLiteral("0"));
        child<QSpinBox>(dialog, "edKeepDays")->setValue(42);
        child<QPushButton>(dialog, "btnSave")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(program.key(QStringLiteral("KeepDays")), QStringLiteral("42"));
    }
};

QTEST_MAIN(TestDlgRetention)
#include "tst_dlgretention.moc"
