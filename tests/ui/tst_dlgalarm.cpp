/*
 * Tests the alarm dialog: it loads alert settings from config.ini, emits the edited settings in
 * one saved signal and writes them in one go, keeping keys it has no control for. It is also
 * opened modally from the preferences dialog, whose Alarm button must sit beside Save, and the
 * saved settings are passed on by the preferences.
 */
#include "app/WindowMessages.h"
#include "platform/IniFile.h"
#include "support/ModalDriver.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgAlarm.h"
#include "ui/FeatureSettings.h"
#include "ui/TdlgPreferences.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// Lets QSignalSpy's QVariant arguments hold AlertSettings, so value<AlertSettings>() works.
Q_DECLARE_METATYPE(AlertSettings)

class TestDlgAlarm : public QObject
{
    Q_OBJECT

private slots:
    void showsEditsAndSavesInOneGo()
    {
        TempProgramFolder folder;
        // The loudness limit is no control of the dialog's: a save keeps it.
        folder.writeConfig("[AppSettings]\nFolderMode=1\n[Alerts]\nSilenceLevelDb=-45\nSilenceSeconds=abc\nLoudAbove=-20\n");
        TAppConfig config(folder.executable());
        const FeatureSettings features = FeatureSettings::fromConfigFile(folder.configFile());
        TdlgAlarm dialog(features.alerts, features.saveAlerts, config, nullptr);
        dialog.show();
        // Delivers the posted startup message now instead of waiting for the event loop, so the
        // controls are already filled when ready() is asked.
        QCoreApplication::sendPostedEvents(&dialog, MSG_STARTUP);
        QVERIFY(dialog.ready());
        // What config.ini holds, a bad value as its default.
        QCOMPARE(child<QSpinBox>(dialog, QStringLiteral("edSilenceLevelDb"))->value(), -45);
        // "abc" cannot be read as a number and falls back to 60; StoppedSeconds is absent and
        // shows 30.
        QCOMPARE(child<QSpinBox>(dialog, QStringLiteral("edSilenceSeconds"))->value(), 60);
        QCOMPARE(child<QSpinBox>(dialog, QStringLiteral("edStoppedSeconds"))->value(), 30);
        QCOMPARE(child<QLineEdit>(dialog, QStringLiteral("edCommand"))->text(), QString());

        child<QSpinBox>(dialog, QStringLiteral("edSilenceSeconds"))->setValue(90);
        // Spaces around the command are trimmed on save while the inner quotes stay, as the
        // expected value shows.
        child<QLineEdit>(dialog, QStringLiteral("edCommand"))->setText(QStringLiteral(" /usr/local/bin/alarm \"a b\" "));
        QSignalSpy saved(&dialog, &TdlgAlarm::saved);
        child<QPushButton>(dialog, QStringLiteral("btnSave"))->click();
        QCOMPARE(saved.size(), 1);
        // Fields in order: silence level, silence seconds, stopped seconds, command, loudness
        // limit.
        const AlertSettings expected{-45, 90, 30, QStringLiteral("/usr/local/bin/alarm \"a b\""), -20};
        QCOMPARE(saved.at(0).at(0).value<AlertSettings>(), expected);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Keys already present keep their places, with "abc" replaced by 90, new keys come after
        // them, and [AppSettings] is left as it was.
        QCOMPARE(folder.readConfig(), QByteArray("[AppSettings]\nFolderMode=1\n[Alerts]\nSilenceLevelDb=-45\n"
                                                 "SilenceSeconds=90\nLoudAbove=-20\nStoppedSeconds=30\n"
                                                 "Command=/usr/local/bin/alarm \"a b\"\n"));
    }

    void openedFromThePreferencesWithoutMovingThem()
    {
        TempProgramFolder folder;
        TAppConfig config(folder.executable());
        TAppSettings settings;
        TdlgPreferences preferences(settings, SettingsStore(folder.configFile()),
                                    AutostartEntry(folder.root() + QStringLiteral("autostart"), folder.executable()),
                                    FeatureSettings::fromConfigFile(folder.configFile()), config, nullptr);
        preferences.show();
        QCoreApplication::sendPostedEvents(&preferences, MSG_STARTUP);
        // A fixed size, with Alarm on the same row as Save and to its left.
        QCOMPARE(preferences.size(), QSize(359, 184));
        auto *save = child<QPushButton>(preferences, QStringLiteral("btnSave"));
        auto *alarm = child<QPushButton>(preferences, QStringLiteral("btnAlarm"));
        QVERIFY(alarm->geometry().right() < save->geometry().left());
        QCOMPARE(alarm->y(), save->y());

        QSignalSpy passedOn(&preferences, &TdlgPreferences::alertSettingsSaved);
        // The steps for the alarm dialog and the test of its readiness are set up before the
        // click, because the click opens that dialog modally and returns only once it has closed.
        ModalDriver<TdlgAlarm> driver(
            [](TdlgAlarm &d) {
                child<QSpinBox>(d, QStringLiteral("edStoppedSeconds"))->setValue(120);
                child<QPushButton>(d, QStringLiteral("btnSave"))->click();
            },
            [](const TdlgAlarm &d) { return d.ready(); });
        alarm->click();
        QVERIFY(driver.done);
        // The preferences pass the alarm dialog's saved settings on, and the value also reaches
        // config.ini.
        QCOMPARE(passedOn.size(), 1);
        QCOMPARE(passedOn.at(0).at(0).value<AlertSettings>().StoppedSeconds, 120);
        QCOMPARE(IniFile(folder.configFile()).readInteger(QStringLiteral("Alerts"), QStringLiteral("StoppedSeconds"), 0),
                 120);
    }
};

QTEST_MAIN(TestDlgAlarm)
#include "tst_dlgalarm.moc"
