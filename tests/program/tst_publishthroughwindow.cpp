// The operator's road to web access: a logger records, its settings are saved
// from the window, and the recording can be fetched from the web server that
// the Save republished and restarted.
#include "platform/IniFile.h"
#include "platform/PulseAudioBackend.h"
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "support/LoggerSetup.h"
#include "support/ModalDriver.h"
#include "support/PrivateApache.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/ClickableImage.h"
#include "ui/TdlgSettings.h"
#include "ui/TfrmAudioLogger.h"
#include "web/WebSettings.h"

#include <QFile>
#include <QPushButton>
#include <QtTest>

class TestPublishThroughWindow : public QObject
{
    Q_OBJECT

private slots:
    void savedSettingsPublishTheRecordings()
    {
        // The database, the audio server with two lines and the web server each run privately; a
        // start that fails reports its errorString.
        PrivateMariaDb database;
        QVERIFY2(database.start(), qPrintable(database.errorString()));
        PrivatePulseServer audio(2);
        QVERIFY2(audio.start(), qPrintable(audio.errorString()));
        PrivateApache web;
        QVERIFY2(web.start(), qPrintable(web.errorString()));

        TempProgramFolder folder;
        // The private database's connection is written into the program's config file.
        database.writeConnection(folder.configFile());
        // The station's web server already includes the (still empty) alias file.
        QFile alias(web.aliasFolder() + "/airvault.conf");
        // Opening WriteOnly and closing at once leaves the alias file at zero bytes, so the later
        // size check shows the Save wrote to it.
        QVERIFY(alias.open(QIODevice::WriteOnly));
        alias.close();
        IniFile ini(folder.configFile());
        // AliasFile and RestartCommand go into the web section of the config file before Program
        // is constructed.
        ini.writeString(WebSettings::Section, QStringLiteral("AliasFile"), web.aliasFolder() + "/airvault.conf");
        ini.writeString(WebSettings::Section, QStringLiteral("RestartCommand"), web.gracefulCommand());

        Program program(folder.executable(), std::make_unique<PulseAudioBackend>(QStringLiteral(AIRVAULT_BIN_DIR)));
        const QString recordFolder = folder.root() + QStringLiteral("siaran pagi/logger2");
        TStation &s = setUpLogger(program.settings(), 2, QStringLiteral("Monitor of Line_In_2"), recordFolder);
        s.TypeId = 1;
        s.RegionId = 1;
        LoggerEngine &engine = program.engine();
        engine.InitAllDevices();
        QVERIFY(engine.StartCapture(2));
        // The first press starts logging, the test waits until the file holds bytes, and the
        // second press stops it; the session still names that file afterwards.
        engine.StartStopButton(2);
        QTRY_VERIFY(QFileInfo(engine.logger(2).session().Filename).size() > 0);
        engine.StartStopButton(2);
        const QString relative = engine.logger(2).session().FilenameDB;
        const QString file = engine.logger(2).session().Filename;
        QVERIFY(PrivateApache::openToServer(recordFolder, folder.root()));

        // Nothing is published before the operator saves.
        QVERIFY(web.get("/logger2/").status != 200);

        // The driver handles the settings dialog that the click below opens: once dialog.ready()
        // is true it clicks btnSave, and done tells whether that happened.
        ModalDriver<TdlgSettings> operatorSaves(
            [](TdlgSettings &dialog) { child<QPushButton>(dialog, QStringLiteral("btnSave"))->click(); },
            [](const TdlgSettings &dialog) { return dialog.ready(); });
        // Emitting clicked acts as the operator's click on Image2, which opens the settings
        // dialog.
        emit child<ClickableImage>(program.window(), QStringLiteral("Image2"))->clicked();
        QVERIFY(operatorSaves.done);

        // The relative name starts with the day folder, for example "2026-12-13/2_09-59-41.mp3"
        // gives "2026-12-13".
        const QString day = relative.section(QLatin1Char('/'), 0, 0);
        QVERIFY(alias.size() > 0);
        // The graceful restart is polled for up to 20 s until the listing of /logger2/ names the
        // day folder.
        QTRY_VERIFY_WITH_TIMEOUT(web.get("/logger2/").body.contains(day.toUtf8()), 20000);
        QFile recorded(file);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        // '/' is kept unescaped so the path keeps its folders, while spaces and other characters
        // are percent-encoded.
        const PrivateApache::Response fetched = web.get("/logger2/" + QUrl::toPercentEncoding(relative, "/"));
        QCOMPARE(fetched.status, 200);
        // The served bytes must equal the bytes of the file on disk.
        QCOMPARE(fetched.body, recorded.readAll());
        engine.StopAllLoggers();
    }
};

QTEST_MAIN(TestPublishThroughWindow)
#include "tst_publishthroughwindow.moc"
