/*
 * Tests the per-logger settings dialog and the LoggerSetup helpers that check a setup and map it
 * to list positions. Program builds the surroundings from a temp config.ini: a private MariaDB
 * server, a fake audio backend and an engine running tasks inline. Dialog tests open a dialog with
 * Program::dialog, wait in shownAndLoaded, choose with pick and click Save. They then check the
 * settings record, the config.ini keys, the station's database row and the config snapshots taken
 * at publishing. The server starts once, is reloaded before each test and resumed after each. The
 * problems, fromStation and browseStart tests call LoggerSetup directly.
 */
#include "app/SettingsStore.h"
#include "database/RecordingLog.h"
#include "database/StationChoicesLoader.h"
#include "platform/IniFile.h"
#include "recording/LoggerEngine.h"
#include "support/BoxAnswerer.h"
#include "support/FakeAudioBackend.h"
#include "support/ManualClock.h"
#include "support/ModalDriver.h"
#include "support/PrivateMariaDb.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/ElidedLabel.h"
#include "ui/StationIdentityEntry.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgFDKAACSettings.h"
#include "ui/TdlgLAMESettings.h"
#include "ui/TdlgSettings.h"
#include "web/WebPublisher.h"
#include "web/WebSettings.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

QComboBox *list(QWidget &dialog, const char *name)
{
    // Looks a combo box up by its object name inside any dialog, whether the settings dialog or an
    // encoder dialog.
    return child<QComboBox>(dialog, QLatin1String(name));
}

void pick(QComboBox *combo, const QString &text)
{
    // findText matches exact, case-sensitive text by default, so callers must give the entry as it
    // is shown, e.g. "48000 Hz". A missing entry fails the test with the text as its message.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // setCurrentIndex alone does not emit activated, which only a user's choice raises; emitting
    // it by hand runs whatever the dialog connected to a user's pick.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The keys the dialog writes, in the order it writes them.
const QStringList StationKeys = {"RecordDeviceName", "RecordFreq",      "RecordChannels",     "RecordFolder",
                                 "Encoder",          "Bitrate",         "FDKAAC Profile",     "FDKAAC BitrateMode",
                                 "Lame BitrateMode", "Lame Quality",    "Lame Min Bitrate",   "Lame Max Bitrate"};

LoggerSetup setupOf(bool identity, int device, const QString &deviceName, int rate = 2, int channel = 0,
                    int encoder = 0)
{
    // Positions are indexes into the dialog's lists, and -1 stands for no choice. identity true
    // sets TypeId 1, while false leaves 0, as in the "no identity" row; RegionId is always 1. For
    // example, setupOf(true, 1, "Line In 2") claims the device that logger 2 uses in problems.
    LoggerSetup s;
    s.TypeId = identity ? 1 : 0;
    s.RegionId = 1;
    s.DeviceIndex = device;
    s.DeviceName = deviceName;
    s.RatePosition = rate;
    s.ChannelPosition = channel;
    s.EncoderPosition = encoder;
    return s;
}

} // namespace

// Needed so LoggerSetup can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(LoggerSetup)

class TestDlgSettings : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;

    // The program's objects around the dialog: settings loaded from a temp
    // config.ini, the private database, and the engine on a fake audio layer.
    struct Program
    {
        // Members are built in declaration order, and later ones use earlier ones: config is built
        // from the folder, choices and recordingLog from config's file, and engine from backend,
        // settings and events.
        TempProgramFolder folder;
        TAppConfig config{folder.executable()};
        TAppSettings settings;
        StationChoicesLoader choices{config.ConfigFile()};
        QStringList logLines;
        RecordingLog recordingLog{config.ConfigFile()};
        // A fixed clock; only the encoder test moves it, to reach the next hour and a rotation.
        ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 15, 30))};
        FakeAudioBackend backend;
        RecordingEventLog events;
        // Inline mode runs queued engine work on the calling thread, so captures and backend calls
        // are done by the time each engine call returns.
        LoggerEngine engine{backend, settings, events, TaskQueue::Mode::Inline};
        QString aliasFile = folder.root() + QStringLiteral("alias/airvault.conf");
        // config.ini as it was when the web folders were published.
        QList<QByteArray> published;

        Program(const PrivateMariaDb &server, const QByteArray &configText)
        {
            // Attached first, so the events of the start-up that follows are recorded.
            events.attach(engine);
            QObject::connect(&recordingLog, &RecordingLog::logLine, &recordingLog, [this](const QString &line) { logLines << line; });
            // Three capture devices; a device's index in this list is its RecordDeviceID and the
            // device position the dialog uses, e.g. "Line In 3" is 2.
            backend.devices = {{"Line In 1", false, {{"Line", false}}, false, false},
                               {"Line In 2", true, {{"Line", false}}, false, false},
                               {"Line In 3", false, {{"Line", false}}, false, false}};
            // The test's config text goes in first; the connection and the alias path are added to
            // the same file before anything reads it.
            folder.writeConfig(configText);
            server.writeConnection(config.ConfigFile());
            IniFile(config.ConfigFile()).writeString(WebSettings::Section, QStringLiteral("AliasFile"), aliasFile);
            const SettingsStore store(config.ConfigFile());
            // Settings are loaded only now, so they reflect the test's text plus the added keys.
            store.LoadSettings(settings, QPoint(), nullptr);
            engine.LoadAudioSettings(config.ConfigFile());
            // After loading, each logger's folder is replaced with rec<n> in the temp root and
            // created, so browsing and saving refer to folders that exist.
            for (int n = 1; n <= LoggerCount; ++n) {
                settings.station(n).RecordFolder = folder.root() + QStringLiteral("rec%1").arg(n);
                QDir().mkpath(settings.station(n).RecordFolder);
            }
            QDir().mkpath(folder.root() + QStringLiteral("alias"));
            // Opening for writing creates an empty file; its presence keeps the alias warning away
            // unless a test removes it first.
            QFile alias(aliasFile);
            alias.open(QIODevice::WriteOnly);
        }

        // Gives a logger an identity, as the start-up load does.
        void identify(int n, std::uint32_t type, std::uint32_t region, const QString &name)
        {
            TStation &s = settings.station(n);
            s.TypeId = type;
            s.RegionId = region;
            s.StationName = name;
            // A logger is active only when it has a device name, so a logger with none stays idle
            // through startUp.
            s.Active = !s.RecordDeviceName.isEmpty();
        }

        void startUp()
        {
            // Devices must be initialized before active captures start.
            engine.InitAllDevices();
            engine.StartActiveCaptures();
        }

        std::unique_ptr<TdlgSettings> dialog(int n)
        {
            // The alias warning is computed here, when the dialog is built, so a test must remove
            // the file before this call. The callback stores config.ini as it stands at the moment
            // of publishing.
            return std::make_unique<TdlgSettings>(n, engine.logger(n).IsEncoderActive(), choices, recordingLog, config,
                                                  settings, engine.devices().list(), WebPublisher(config.ConfigFile()).MissingAliasFileWarning(),
                                                  [this] { published << folder.readConfig(); },
                                                  nullptr);
        }

        QString key(int n, const QString &key) const
        {
            // "(missing)" tells a key that was never written apart from one written empty, as when
            // a cleared device stores "".
            return IniFile(config.ConfigFile())
                .readString(SettingsStore::stationSection(n), key, QStringLiteral("(missing)"));
        }
    };

    static QComboBox *typeList(TdlgSettings &dialog)
    {
        // The type combo inside the identity entry. Its placeholder shows LoadingText while the
        // lists are awaited and UnavailableText when the server never answered.
        return child<StationIdentityEntry>(dialog, "edIdentity")->findChild<QComboBox *>("edTypeId");
    }

    // Shown, and the station lists arrived (or the database was not there).
    static bool shownAndLoaded(TdlgSettings &dialog)
    {
        dialog.show();
        // Waits until the dialog is ready and the type list no longer shows LoadingText, whether
        // it loaded or gave up; qWaitFor's default limit is five seconds.
        return QTest::qWaitFor([&dialog] {
            return dialog.ready() && typeList(dialog)->placeholderText() != StationIdentityEntry::LoadingText;
        });
    }

    QString rowIdentity(int n)
    {
        // Yields "type,region" for the station's row, e.g. "4,6" after renaming to Medan Pro 4.
        return m_server.value(QStringLiteral("SELECT CONCAT(type_id, ',', region_id) FROM station_settings WHERE id = %1").arg(n));
    }

    static void save(TdlgSettings &dialog)
    {
        // Save either accepts the dialog or, when there is a problem, shows a box and leaves the
        // dialog open.
        child<QPushButton>(dialog, "btnSave")->click();
    }

private slots:
    void initTestCase()
    {
        // One server serves every test; init reloads it per test rather than restarting it.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    // A test that failed while the server was frozen leaves it answering.
    void cleanup() { m_server.resume(); }

    void init()
    {
        // Reloads the server before each test and stops the test with the server's error text if
        // that fails.
        QVERIFY2(m_server.reload(), qPrintable(m_server.errorString()));
    }

    void problems_data()
    {
        QTest::addColumn<LoggerSetup>("setup");
        QTest::addColumn<QString>("expected");

        // Each problem line ends in CR LF, and an empty text means the setup passes. A device
        // index of -1 with no name also passes.
        QTest::newRow("all set") << setupOf(true, 0, "Line In 1") << "";
        QTest::newRow("no device is fine") << setupOf(true, -1, "") << "";
        // With no identity, only that line comes back, even though the device is taken and the
        // rate is unset.
        QTest::newRow("no identity, nothing else checked")
            << setupOf(false, 1, "Line In 2", -1) << "- Program dan Daerah belum dipilih!\r\n";
        QTest::newRow("device of logger 2")
            << setupOf(true, 1, "Line In 2") << "- Recoding Device sudah digunakan!\r\n";
        // Device names clash regardless of case: "LINE in 3" meets logger 3's "line in 3".
        QTest::newRow("device of logger 3 in another case")
            << setupOf(true, 2, "LINE in 3") << "- Recoding Device sudah digunakan!\r\n";
        // Rate, channel and encoder problems come in that order, one line each.
        QTest::newRow("rate, channel and encoder outside the lists")
            << setupOf(true, 0, "Line In 1", -1, -1, -1)
            << "- Sample Rate belum dipilih!\r\n- Channel belum dipilih!\r\n- Encoder belum dipilih!\r\n";
    }

    void problems()
    {
        QFETCH(LoggerSetup, setup);
        QFETCH(QString, expected);
        TAppSettings settings;
        // This is logger 1's own device, so picking it again is no clash.
        settings.station(1).RecordDeviceName = QStringLiteral("Line In 1"); // its own device
        settings.station(2).RecordDeviceName = QStringLiteral("Line In 2");
        settings.station(3).RecordDeviceName = QStringLiteral("line in 3");
        QCOMPARE(setup.Problems(1, settings), expected);
    }

    void fromStation_data()
    {
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("encoder");
        // positions are, in order, the device's index in the three-name list and then the rate,
        // channel and encoder positions.
        QTest::addColumn<QList<int>>("positions"); // device, rate, channel, encoder

        // Worked example: 48000 Hz is rate position 3, two channels is position 1, and "Line In 2"
        // is device 1.
        QTest::newRow("all in the lists") << "Line In 2" << 48000 << 2 << 1 << QList<int>{1, 3, 1, 1};
        // The device is found by name regardless of case, not by RecordDeviceID; 22050 Hz is rate
        // position 0.
        QTest::newRow("device name in another case") << "LINE IN 3" << 22050 << 1 << 0 << QList<int>{2, 0, 0, 0};
        QTest::newRow("no device") << "" << 44100 << 1 << 0 << QList<int>{-1, 2, 0, 0};
        QTest::newRow("device gone") << "USB" << 44100 << 1 << 0 << QList<int>{-1, 2, 0, 0};
        // A rate of 0, six channels or encoder 2 match no entry, and each gives -1.
        QTest::newRow("values outside the lists") << "Line In 1" << 0 << 6 << 2 << QList<int>{0, -1, -1, -1};
    }

    void fromStation()
    {
        QFETCH(QString, deviceName);
        QFETCH(int, freq);
        QFETCH(int, channels);
        QFETCH(int, encoder);
        QFETCH(QList<int>, positions);
        TStation s;
        s.RecordDeviceName = deviceName;
        s.RecordDeviceID = 0; // what start-up leaves on a logger it never resolved
        s.RecordFreq = freq;
        s.RecordChannels = channels;
        s.Encoder = std::int16_t(encoder);
        const LoggerSetup setup = LoggerSetup::FromStation(s, {"Line In 1", "Line In 2", "Line In 3"});
        QCOMPARE((QList<int>{setup.DeviceIndex, setup.RatePosition, setup.ChannelPosition, setup.EncoderPosition}),
                 positions);
        // The name is kept only when the device was found, so an empty name and index -1 go
        // together.
        QCOMPARE(setup.DeviceName.isEmpty(), setup.DeviceIndex < 0);
    }

    void browseStart()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base"));
        // An existing folder is its own start; an empty or vanished one falls back to base.
        QCOMPARE(LoggerSetup::BrowseStart(dir.path(), base), dir.path());
        QCOMPARE(LoggerSetup::BrowseStart(QString(), base), base);
        QCOMPARE(LoggerSetup::BrowseStart(dir.filePath(QStringLiteral("gone")), base), base);
    }

    void opensWithTheRecordShown_data()
    {
        QTest::addColumn<bool>("encoding");
        QTest::newRow("idle") << false;
        QTest::newRow("encoding") << true;
    }

    void opensWithTheRecordShown()
    {
        QFETCH(bool, encoding);
        // The stored device name is lowercase, yet the list shows the device's own spelling.
        Program program(m_server, "[Station 2 Settings]\nRecordDeviceName=line in 3\nRecordFreq=48000\n"
                                  "RecordChannels=2\nEncoder=1\n");
        // The identity is set before startUp, so Active follows from the loaded device name and
        // logger 2 can capture and encode.
        program.identify(2, 2, 3, QStringLiteral("Surabaya Pro 2"));
        program.startUp();
        // Starts the encoder, so the dialog is built with encoding true.
        if (encoding)
            program.engine.StartStopButton(2);
        const auto dialog = program.dialog(2);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Setting"));
        QVERIFY(shownAndLoaded(*dialog));

        QCOMPARE(child<ElidedLabel>(*dialog, "Label1")->fullText(), QStringLiteral("Surabaya Pro 2"));
        auto *identity = child<StationIdentityEntry>(*dialog, "edIdentity");
        QCOMPARE(identity->findChild<QComboBox *>("edTypeId")->currentText(), QStringLiteral("Pro 2"));
        QCOMPARE(identity->findChild<QComboBox *>("edRegionId")->currentText(), QStringLiteral("Surabaya"));
        QCOMPARE(list(*dialog, "edRecordDeviceID")->currentText(), QStringLiteral("Line In 3"));
        QCOMPARE(list(*dialog, "edRecordFreq")->currentText(), QStringLiteral("48000 Hz"));
        QCOMPARE(list(*dialog, "edRecordChannel")->currentText(), QStringLiteral("2 (Stereo)"));
        QCOMPARE(list(*dialog, "edEncoder")->currentText(), QStringLiteral("AAC Fraunhoffer"));
        QCOMPARE(child<QLineEdit>(*dialog, "edRecordFolder")->text(), program.settings.station(2).RecordFolder);
        QCOMPARE(child<QGroupBox>(*dialog, "grpRecording")->title(),
                 encoding ? QStringLiteral("Recording (AKTIF) : ") : QStringLiteral("Recording :"));
        // While encoding, the device, rate and channel lists are locked; the encoder list stays
        // editable.
        for (const char *name : {"edRecordDeviceID", "edRecordFreq", "edRecordChannel"})
            QCOMPARE(list(*dialog, name)->isEnabled(), !encoding);
        QVERIFY(list(*dialog, "edEncoder")->isEnabled());
        QCOMPARE(dialog->focusWidget(), child<QPushButton>(*dialog, "btnCancel"));
    }

    void missingAliasFileWarnsAndTheDialogStaysUsable()
    {
        Program program(m_server, "");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        // Removed before dialog() runs, since the warning is computed there.
        QVERIFY(QFile::remove(program.aliasFile));
        const auto dialog = program.dialog(1);
        // The answerer must exist before show, because the warning box appears while the dialog
        // loads.
        BoxAnswerer boxes;
        QVERIFY(shownAndLoaded(*dialog));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("File konfigurasi \"airvault.conf\" tidak ditemukan!\r\n"
                                                         "Silahkan cek Instalasi Logger.")});
        pick(list(*dialog, "edRecordDeviceID"), QStringLiteral("Line In 1"));
        save(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The warning does not stop Save from publishing once.
        QCOMPARE(program.published.size(), 1);
    }

    void makingALoggerActiveStartsItsCaptureAtOnce()
    {
        Program program(m_server, "");
        // Set in memory only, with no device, so logger 3 starts inactive; the rate must survive
        // Save, since the dialog never changes it.
        program.settings.station(3).RecordFreq = 32000;
        program.settings.station(1).RecordDeviceName = QStringLiteral("Line In 1");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        program.identify(3, 3, 5, QStringLiteral("Semarang Pro 3"));
        program.startUp();
        QVERIFY(!program.settings.station(3).Active);
        // A copy of the old record, which ApplySettingsChange is given along with the saved one.
        const TStation before = program.settings.station(3);

        const auto dialog = program.dialog(3);
        QVERIFY(shownAndLoaded(*dialog));
        // With no device name, no device is selected.
        QCOMPARE(list(*dialog, "edRecordDeviceID")->currentIndex(), -1);
        pick(list(*dialog, "edRecordDeviceID"), QStringLiteral("Line In 3"));
        pick(list(*dialog, "edRecordChannel"), QStringLiteral("2 (Stereo)"));
        BoxAnswerer boxes;
        save(*dialog);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));

        const TStation &s = program.settings.station(3);
        QVERIFY(s.Active);
        // Device ID 2 is the index of "Line In 3" in the backend list.
        QCOMPARE(s.RecordDeviceID, 2);
        QCOMPARE(s.RecordDeviceName, QStringLiteral("Line In 3"));
        QCOMPARE(s.RecordChannels, 2);
        QCOMPARE(s.RecordFreq, 32000);
        // Type 3 and region 5 come from identify, and updated_at is filled by the write.
        QCOMPARE(m_server.value("SELECT CONCAT_WS(',', type_id, region_id, updated_at IS NOT NULL) "
                                "FROM station_settings WHERE id = 3"),
                 QStringLiteral("3,5,1"));
        // Published after config.ini holds every key of the logger, in order.
        QCOMPARE(program.published.size(), 1);
        const QByteArray config = program.published.constFirst();
        const qsizetype section = config.indexOf("[Station 3 Settings]");
        QVERIFY(section >= 0);
        qsizetype at = section;
        // Each key is searched from the section start with a leading newline, so "Bitrate" cannot
        // match inside "Lame Min Bitrate". Each key must lie after the one before it, which proves
        // both presence and order.
        for (const QString &key : StationKeys) {
            const qsizetype next = config.indexOf("\n" + key.toUtf8() + "=", section);
            QVERIFY2(next > at, qPrintable(key));
            at = next;
        }
        QCOMPARE(program.key(3, "RecordDeviceName"), QStringLiteral("Line In 3"));
        QCOMPARE(program.key(3, "RecordChannels"), QStringLiteral("2"));
        // Lame Quality is written, with value 5, though the dialog never touched it.
        QCOMPARE(program.key(3, "Lame Quality"), QStringLiteral("5"));

        program.engine.ApplySettingsChange(3, before);
        QVERIFY(program.engine.logger(3).IsCapturing());
        QVERIFY(program.engine.logger(1).IsCapturing());
        // The last two backend calls show logger 3's device initialized and captured with the
        // stored 32000 Hz and two channels, while logger 1 stays capturing.
        QCOMPARE(program.backend.calls.mid(program.backend.calls.size() - 2),
                 QStringList({"init 2", "capture 2 32000 2"}));
    }

    void deleteTakesTheDeviceAwayAndSaveStopsTheLogger()
    {
        Program program(m_server, "[Station 1 Settings]\nRecordDeviceName=Line In 1\n"
                                  "[Station 2 Settings]\nRecordDeviceName=Line In 2\n");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        program.identify(2, 2, 2, QStringLiteral("Bandung Pro 2"));
        program.startUp();
        QVERIFY(program.engine.logger(1).IsCapturing() && program.engine.logger(2).IsCapturing());
        const TStation before = program.settings.station(1);

        const auto dialog = program.dialog(1);
        QVERIFY(shownAndLoaded(*dialog));
        QComboBox *device = list(*dialog, "edRecordDeviceID");
        QCOMPARE(device->currentText(), QStringLiteral("Line In 1"));
        // Pressing Delete on the device list clears its choice to -1.
        QTest::keyClick(device, Qt::Key_Delete);
        QCOMPARE(device->currentIndex(), -1);
        save(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));

        QVERIFY(!program.settings.station(1).Active);
        QCOMPARE(program.settings.station(1).RecordDeviceID, -1);
        // The cleared name is written as an empty value, not removed.
        QCOMPARE(program.key(1, "RecordDeviceName"), QString());
        program.engine.ApplySettingsChange(1, before);
        // Applying the change stops logger 1 only; logger 2's device stays initialized and
        // capturing.
        QVERIFY(!program.engine.logger(1).IsCapturing());
        QVERIFY(program.engine.logger(2).IsCapturing());
        QVERIFY(program.engine.logger(2).isInitialized());
    }

    void deviceOfAnotherLoggerIsRefused()
    {
        // Logger 2 holds logger 1's device in upper case, so the clash is found regardless of
        // case.
        Program program(m_server, "[Station 2 Settings]\nRecordDeviceName=LINE IN 1\n");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        const QByteArray config = program.folder.readConfig();
        const auto dialog = program.dialog(1);
        QVERIFY(shownAndLoaded(*dialog));
        pick(list(*dialog, "edRecordDeviceID"), QStringLiteral("Line In 1"));

        BoxAnswerer boxes;
        save(*dialog);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("- Recoding Device sudah digunakan!\r\n")});
        QVERIFY(dialog->isVisible());
        // A refused Save leaves config.ini, the published list and the Active flag as they were.
        QCOMPARE(program.folder.readConfig(), config);
        QVERIFY(program.published.isEmpty());
        QVERIFY(!program.settings.station(1).Active);

        pick(list(*dialog, "edRecordDeviceID"), QStringLiteral("Line In 2"));
        save(*dialog);
        // Line In 2 is free, since logger 2's stored name is Line In 1's; the second Save adds no
        // box.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void storedRateOutsideTheListNeedsAChoice()
    {
        // Start-up never read the rate: the record holds 0.
        Program program(m_server, "");
        program.identify(4, 4, 7, QStringLiteral("Makassar Pro 4"));
        // Start-up left 0, which matches no rate entry.
        program.settings.station(4).RecordFreq = 0;
        const auto dialog = program.dialog(4);
        QVERIFY(shownAndLoaded(*dialog));
        QCOMPARE(list(*dialog, "edRecordFreq")->currentIndex(), -1);
        BoxAnswerer boxes;
        save(*dialog);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("- Sample Rate belum dipilih!\r\n")});
        // The refused Save writes no rate key at all.
        QCOMPARE(program.key(4, "RecordFreq"), QStringLiteral("(missing)"));

        pick(list(*dialog, "edRecordFreq"), QStringLiteral("22050 Hz"));
        save(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(program.settings.station(4).RecordFreq, 22050);
        QCOMPARE(program.key(4, "RecordFreq"), QStringLiteral("22050"));
    }

    void identityEntryRenamesTheStation()
    {
        Program program(m_server, "");
        program.identify(2, 1, 1, QStringLiteral("Jakarta Pro 1"));
        const auto dialog = program.dialog(2);
        QVERIFY(shownAndLoaded(*dialog));
        auto *identity = child<StationIdentityEntry>(*dialog, "edIdentity");
        pick(identity->findChild<QComboBox *>("edRegionId"), QStringLiteral("Medan"));
        pick(identity->findChild<QComboBox *>("edTypeId"), QStringLiteral("Pro 4"));
        // The label follows the choices at once, while the record waits for Save.
        QCOMPARE(child<ElidedLabel>(*dialog, "Label1")->fullText(), QStringLiteral("Medan Pro 4"));
        // Nothing is stored before Save.
        QCOMPARE(program.settings.station(2).TypeId, 1u);

        save(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        const TStation &s = program.settings.station(2);
        QCOMPARE(s.TypeId, 4u);
        // Type 4 and region 6 are the ids the lists hold for Pro 4 and Medan.
        QCOMPARE(s.RegionId, 6u);
        QCOMPARE(s.StationName, QStringLiteral("Medan Pro 4"));
        QVERIFY(!s.Active); // no device
        // The row is written after Save returns, so it is polled.
        QTRY_COMPARE(rowIdentity(2), QStringLiteral("4,6"));
    }

    // A frozen database holds neither the dialog nor the window's thread: the
    // lists say they are loading, Save stores at once, and the identity
    // reaches the station's row once the server answers again.
    void frozenDatabaseHoldsNeitherTheDialogNorTheIdentity()
    {
        Program program(m_server, "[Station 1 Settings]\nRecordDeviceName=Line In 1\n");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        const auto first = program.dialog(1);
        QVERIFY(shownAndLoaded(*first));
        auto *identity = child<StationIdentityEntry>(*first, "edIdentity");
        pick(identity->findChild<QComboBox *>("edRegionId"), QStringLiteral("Medan"));
        pick(identity->findChild<QComboBox *>("edTypeId"), QStringLiteral("Pro 4"));

        // Paused after the lists loaded, so only the Save's database write meets the frozen
        // server.
        QVERIFY(m_server.pause());
        save(*first);
        // Save does not wait for the database: the dialog accepts, and the record takes the new
        // name at once.
        QCOMPARE(first->result(), int(QDialog::Accepted));
        QCOMPARE(program.settings.station(1).StationName, QStringLiteral("Medan Pro 4"));

        int ticks = 0;
        // A 20 ms timer counts ticks; ten more ticks while the second dialog still waits show that
        // the event loop is not blocked.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);
        const auto second = program.dialog(1);
        second->show();
        QVERIFY(QTest::qWaitFor([&] { return second->ready(); }));
        // With the server frozen, the second dialog is ready while its lists are still loading,
        // and the type list is disabled; the label comes from the record.
        QCOMPARE(typeList(*second)->placeholderText(), StationIdentityEntry::LoadingText);
        QVERIFY(!typeList(*second)->isEnabled());
        QCOMPARE(child<ElidedLabel>(*second, "Label1")->fullText(), QStringLiteral("Medan Pro 4"));
        const int before = ticks;
        QTRY_VERIFY(ticks >= before + 10);
        QCOMPARE(typeList(*second)->placeholderText(), StationIdentityEntry::LoadingText);
        // The lists give up and show UnavailableText within 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(typeList(*second)->placeholderText(), StationIdentityEntry::UnavailableText, 20000);

        QVERIFY(m_server.resume());
        // The held identity write reaches the row once the server answers again.
        QTRY_COMPARE_WITH_TIMEOUT(rowIdentity(1), QStringLiteral("4,6"), 30000);
    }

    // A row the server refuses is reported; the rest of the Save stands.
    void refusedIdentityIsLoggedAndTheSetupStored()
    {
        Program program(m_server, "[Station 1 Settings]\nRecordDeviceName=Line In 1\n");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        // Without its table, the station row cannot be written.
        QVERIFY(m_server.execute(QStringLiteral("DROP TABLE station_settings")));
        const auto dialog = program.dialog(1);
        QVERIFY(shownAndLoaded(*dialog));
        pick(list(*dialog, "edRecordDeviceID"), QStringLiteral("Line In 3"));
        save(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(program.folder.readConfig().contains("RecordDeviceName=Line In 3"));
        // The refusal shows only in the log, as a line carrying the server's error code; the
        // config change stands.
        QTRY_VERIFY(!program.logLines.filter(QStringLiteral("MySQL ERROR! kode : 1146")).isEmpty());
    }

    void folderBrowserStartsAtTheShownFolder_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("shown folder exists") << true;
        QTest::newRow("shown folder is gone") << false;
    }

    void folderBrowserStartsAtTheShownFolder()
    {
        QFETCH(bool, exists);
        Program program(m_server, "");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        TStation &s = program.settings.station(1);
        if (!exists)
            s.RecordFolder = program.folder.root() + QStringLiteral("gone");
        // The browser starts at the station's folder when it exists, and otherwise at the
        // program's base folder, as browseStart expects.
        const QString start = exists ? s.RecordFolder : program.config.BaseDir();
        const QString chosen = program.folder.root() + QStringLiteral("chosen");
        QVERIFY(QDir().mkpath(chosen));
        const auto dialog = program.dialog(1);
        QVERIFY(shownAndLoaded(*dialog));

        QString title;
        QString startedAt;
        // Handles the folder dialog once it opens modally: it records the dialog's title and
        // starting folder, moves to chosen and accepts.
        ModalDriver<QFileDialog> browser([&](QFileDialog &d) {
            title = d.windowTitle();
            startedAt = d.directory().absolutePath();
            d.setDirectory(chosen);
            QMetaObject::invokeMethod(&d, "accept");
        });
        child<QToolButton>(*dialog, "btnRecordFolder")->click();
        QVERIFY(browser.done);
        QCOMPARE(title, QStringLiteral("Pilih Folder"));
        QCOMPARE(startedAt, QDir(start).absolutePath());
        // The field takes the chosen folder, but the record stays unchanged until Save.
        QCOMPARE(child<QLineEdit>(*dialog, "edRecordFolder")->text(), chosen);
        QCOMPARE(s.RecordFolder, exists ? start : program.folder.root() + QStringLiteral("gone"));
    }

    void encoderDialogValuesReachTheNextFileEvenAfterCancel()
    {
        Program program(m_server, "[Station 1 Settings]\nRecordDeviceName=Line In 1\nBitrate=96\n");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        program.startUp();
        program.engine.StartStopButton(1);
        const QString runningCommand = program.engine.logger(1).session().Command;
        // The running encoder command carries the stored bitrate of 96.
        QVERIFY(runningCommand.contains(QStringLiteral(" -b 96 ")));
        const TStation before = program.settings.station(1);

        const auto dialog = program.dialog(1);
        QVERIFY(shownAndLoaded(*dialog));
        // The LAME dialog is driven once it is ready: it picks 128 Kbps as the minimum bitrate and
        // saves.
        ModalDriver<TdlgLAMESettings> lame(
            [](TdlgLAMESettings &d) {
                pick(list(d, "edMin_Bitrate"), QStringLiteral("128 Kbps"));
                child<QPushButton>(d, "btnSave")->click();
            },
            [](const TdlgLAMESettings &d) { return d.ready(); });
        child<QPushButton>(*dialog, "btnEncoderSettings")->click();
        QVERIFY(lame.done);
        child<QPushButton>(*dialog, "btnCancel")->click();
        QCOMPARE(dialog->result(), int(QDialog::Rejected));

        // The encoder dialog writes the record at once, and Cancel does not undo that; yet
        // config.ini keeps 96 and nothing is published.
        QCOMPARE(program.settings.station(1).Bitrate, 128);
        QCOMPARE(program.key(1, "Bitrate"), QStringLiteral("96"));
        QVERIFY(program.published.isEmpty());
        program.engine.ApplySettingsChange(1, before);
        // The running file goes on as it was started.
        QVERIFY(program.engine.logger(1).IsEncoderActive());
        // The running file keeps its original command.
        QCOMPARE(program.engine.logger(1).session().Command, runningCommand);

        // Moving the clock to the next hour lets RotateRecordings start a new file, which picks up
        // 128.
        program.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)));
        program.engine.RotateRecordings();
        QVERIFY(program.engine.logger(1).IsEncoderActive());
        QVERIFY(program.engine.logger(1).session().Command.contains(QStringLiteral(" -b 128 ")));
    }

    void settingsButtonOpensTheChosenEncodersDialog()
    {
        Program program(m_server, "[Station 1 Settings]\nBitrate=96\n");
        program.identify(1, 1, 1, QStringLiteral("Jakarta Pro 1"));
        const auto dialog = program.dialog(1);
        QVERIFY(shownAndLoaded(*dialog));
        // Choosing AAC makes the settings button open the FDK AAC dialog rather than the LAME one.
        pick(list(*dialog, "edEncoder"), QStringLiteral("AAC Fraunhoffer"));
        int shownBitrate = 0;
        ModalDriver<TdlgFDKAACSettings> aac(
            [&shownBitrate](TdlgFDKAACSettings &d) {
                shownBitrate = list(d, "edBitrate")->currentIndex();
                pick(list(d, "edBitrate"), QStringLiteral("48 Kbps"));
                child<QPushButton>(d, "btnSave")->click();
            },
            [](const TdlgFDKAACSettings &d) { return d.ready(); });
        child<QPushButton>(*dialog, "btnEncoderSettings")->click();
        QVERIFY(aac.done);
        QCOMPARE(shownBitrate, -1); // 96 is no AAC bitrate
        save(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Save writes encoder position 1 along with the bitrate chosen in the AAC dialog.
        QCOMPARE(program.key(1, "Encoder"), QStringLiteral("1"));
        QCOMPARE(program.key(1, "Bitrate"), QStringLiteral("48"));
        QCOMPARE(program.key(1, "FDKAAC BitrateMode"), QStringLiteral("1"));
    }
};

// QTEST_MAIN supplies main, which runs the private slots in order, with init and cleanup around
// each test.
QTEST_MAIN(TestDlgSettings)
#include "tst_dlgsettings.moc"
