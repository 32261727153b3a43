/*
 * Opens the web-publishing dialog from the preferences dialog and checks what it shows and what
 * Save stores. A ModalDriver acts inside the modal TdlgWeb once its ready() is true, records what
 * it saw into locals captured by reference, edits the fields and clicks Save. Once the modal
 * closes, the test checks those locals, the preferences' webSettingsSaved signal and the settings
 * loaded back from config.ini.
 */
#include "app/WindowMessages.h"
#include "platform/IniFile.h"
#include "support/ModalDriver.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TAppConfig.h"
#include "ui/FeatureSettings.h"
#include "ui/TdlgPreferences.h"
#include "ui/TdlgWeb.h"
#include "web/WebSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestDlgWeb : public QObject
{
    Q_OBJECT

private slots:
    // Opened from the preferences: shows config.ini's values and how a user is
    // added to the file shown, and Save stores both keys and says so.
    void showsEditsAndSavesTheLogin()
    {
        TempProgramFolder folder;
        folder.writeConfig("[Web]\nAliasFile=/opt/lampp/alias/airvault.conf\nLogin=ya\n");
        TAppConfig config(folder.executable());
        TAppSettings settings;
        TdlgPreferences preferences(settings, SettingsStore(folder.configFile()),
                                    AutostartEntry(folder.root() + QStringLiteral("autostart"), folder.executable()),
                                    FeatureSettings::fromConfigFile(folder.configFile()), config, nullptr);
        preferences.show();
        // Delivers the MSG_STARTUP event posted to the preferences at once, without an event loop.
        QCoreApplication::sendPostedEvents(&preferences, MSG_STARTUP);
        auto *web = child<QPushButton>(preferences, QStringLiteral("btnWeb"));
        // The web button sits on the same row as the retention button.
        QCOMPARE(web->y(), child<QPushButton>(preferences, QStringLiteral("btnRetention"))->y());

        QSignalSpy saved(&preferences, &TdlgPreferences::webSettingsSaved);
        QString addUser;
        QString publishedBy;
        // Starts true, so the later check passes only if the checkbox was actually read as
        // unchecked.
        bool loginShown = true;
        ModalDriver<TdlgWeb> driver(
            [&](TdlgWeb &d) {
                loginShown = child<QCheckBox>(d, QStringLiteral("edLogin"))->isChecked();
                publishedBy = child<QLabel>(d, QStringLiteral("lblPublishedBy"))->text();
                child<QCheckBox>(d, QStringLiteral("edLogin"))->setChecked(true);
                // The spaces around the path must be trimmed, as the stored PasswordFile shows.
                child<QLineEdit>(d, QStringLiteral("edPasswordFile"))->setText(QStringLiteral(" /srv/web/pengguna "));
                // Read after the new path is typed, so the text must already follow the edit.
                addUser = shownText(child<QLabel>(d, QStringLiteral("lblAddUser")));
                child<QPushButton>(d, QStringLiteral("btnSave"))->click();
            },
            [](const TdlgWeb &d) { return d.ready(); });
        // The click opens TdlgWeb modally and returns only after the driver's Save has closed it.
        web->click();
        QVERIFY(driver.done);
        QVERIFY(!loginShown); // "ya" is no value of Login: off, as its default
        QCOMPARE(publishedBy, QStringLiteral("file alias /opt/lampp/alias/airvault.conf"));
        QCOMPARE(addUser, TdlgWeb::AddUserText(QStringLiteral("/srv/web/pengguna")));
        QVERIFY(addUser.contains(QStringLiteral("htpasswd -B /srv/web/pengguna")));
        QCOMPARE(saved.size(), 1);
        const WebSettings stored = WebSettings::Load(folder.configFile());
        QVERIFY(stored.Login);
        QCOMPARE(stored.PasswordFile, QStringLiteral("/srv/web/pengguna"));
        QCOMPARE(stored.AliasFile, QStringLiteral("/opt/lampp/alias/airvault.conf"));
    }
};

QTEST_MAIN(TestDlgWeb)
#include "tst_dlgweb.moc"
