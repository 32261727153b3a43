// The logger settings dialog's Save as the operator meets it through the
// window: all or nothing against config.ini, the window's follow-up after
// every close, and a dialog that works while the database is away.
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "support/BoxAnswerer.h"
#include "support/FakeAudioBackend.h"
#include "support/LoggerSetup.h"
#include "support/ModalDriver.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/ClickableImage.h"
#include "ui/ElidedLabel.h"
#include "ui/TdlgSettings.h"
#include "ui/TfrmAudioLogger.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// A program over the backend in memory with logger 1 capturing "Card 1" at
// 44100 Hz mono, its identity stored, and no database reached.
struct Station
{
    TempProgramFolder folder;
    FakeAudioBackend *backend = nullptr;
    std::unique_ptr<Program> program;

    explicit Station(const QByteArray &config = QByteArray())
    {
        // The web server's alias file is there, so the dialog opens without a warning.
        QFile(folder.root() + "airvault.conf").open(QIODevice::WriteOnly);
        folder.writeConfig("[Web]\nAliasFile=" + folder.root().toUtf8() + "airvault.conf\nRestartCommand=\n" + config);
        auto fake = std::make_unique<FakeAudioBackend>();
        fake->devices = {{QStringLiteral("Card 1"), true, {}, false, false},
                         {QStringLiteral("Card 2"), false, {}, false, false}};
        backend = fake.get();
        program = std::make_unique<Program>(folder.executable(), std::move(fake), TaskQueue::Mode::Inline);
        TStation &s = setUpLogger(program->settings(), 1, QStringLiteral("Card 1"), folder.root() + "rec1", 44100, 1);
        s.TypeId = 1;
        s.RegionId = 2;
        s.StationName = QStringLiteral("Jakarta Pro 1");
        program->InitAllDevices();
        program->StartActiveCaptures();
    }

    Logger &logger() { return program->engine().logger(1); }

    // Opens logger 1's settings as the operator does, with `act` done on the loaded dialog.
    void openSettings(const std::function<void(TdlgSettings &)> &act)
    {
        ModalDriver<TdlgSettings> driver(act, [](const TdlgSettings &d) { return d.ready(); });
        emit child<ClickableImage>(program->window(), QStringLiteral("Image1"))->clicked();
        QVERIFY(driver.done);
    }
};

} // namespace

class TestSettingsSave : public QObject
{
    Q_OBJECT

private slots:
    void refusedConfigChangesNothingAndTheNextFileMatchesTheCapture()
    {
        Station station;
        // A folder in the file's place refuses every write, even root's.
        QVERIFY(QFile::remove(station.folder.configFile()));
        QVERIFY(QDir().mkpath(station.folder.configFile()));
        BoxAnswerer boxes;
        station.openSettings([](TdlgSettings &dialog) {
            child<QComboBox>(dialog, QStringLiteral("edRecordFreq"))->setCurrentIndex(3); // 48000 Hz
            child<QComboBox>(dialog, QStringLiteral("edRecordChannel"))->setCurrentIndex(1);
            child<QPushButton>(dialog, QStringLiteral("btnSave"))->click();
            // The refusal keeps the dialog open; the operator gives up.
            QTRY_VERIFY(dialog.isVisible());
            child<QPushButton>(dialog, QStringLiteral("btnCancel"))->click();
        });
        // The alias file is named in config.ini, which cannot be read now: its warning comes first.
        const QStringList refusals = boxes.texts.filter(QStringLiteral("Setting Logger 1 tidak tersimpan."));
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.first().contains(QStringLiteral("Tidak dapat menulis ke ") + station.folder.configFile()),
                 qPrintable(refusals.first()));
        const TStation &s = station.program->settings().station(1);
        QCOMPARE(s.RecordFreq, 44100);
        QCOMPARE(s.RecordChannels, 1);

        // The next file is encoded at the rate the capture runs at.
        emit station.program->window().startStopClicked(1);
        QVERIFY(station.logger().IsEncoderActive());
        QVERIFY2(station.logger().session().Command.startsWith(QStringLiteral("lame -r -s 44.1 ")),
                 qPrintable(station.logger().session().Command));
        QVERIFY2(station.logger().session().Command.contains(QStringLiteral(" -m m ")),
                 qPrintable(station.logger().session().Command));
    }

    void savedRateRestartsTheCapture()
    {
        Station station;
        BoxAnswerer boxes; // no database: whatever it says must not hold the Save
        station.openSettings([](TdlgSettings &dialog) {
            child<QComboBox>(dialog, QStringLiteral("edRecordFreq"))->setCurrentIndex(3);
            child<QPushButton>(dialog, QStringLiteral("btnSave"))->click();
        });
        QCOMPARE(station.program->settings().station(1).RecordFreq, 48000);
        QVERIFY(station.folder.readConfig().contains("RecordFreq=48000"));
        // The window's follow-up restarted the capture at the new rate.
        QVERIFY(station.backend->calls.contains(QStringLiteral("capture 0 48000 1")));
        QVERIFY(station.logger().isCaptureStarted());
    }

    void withTheDatabaseAwayTheDialogLoadsAndSaves()
    {
        Station station("[Connection]\nServer=127.0.0.1\nPort=1\n");
        BoxAnswerer boxes;
        const QString folder = station.folder.root() + "rec-baru";
        QString shownName;
        QString shownDevice;
        station.openSettings([&](TdlgSettings &dialog) {
            shownName = child<ElidedLabel>(dialog, QStringLiteral("Label1"))->fullText();
            shownDevice = child<QComboBox>(dialog, QStringLiteral("edRecordDeviceID"))->currentText();
            child<QLineEdit>(dialog, QStringLiteral("edRecordFolder"))->setText(folder);
            child<QComboBox>(dialog, QStringLiteral("edEncoder"))->setCurrentIndex(1);
            child<QPushButton>(dialog, QStringLiteral("btnSave"))->click();
        });
        QCOMPARE(shownName, QStringLiteral("Jakarta Pro 1"));
        QCOMPARE(shownDevice, QStringLiteral("Card 1"));
        // The identity's row waits for the server; the operator is not stopped for it.
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
        const TStation &s = station.program->settings().station(1);
        QCOMPARE(s.RecordFolder, folder);
        QCOMPARE(s.Encoder, std::int16_t(1));
        QCOMPARE(s.TypeId, 1u);
        QVERIFY(s.Active);
        const QByteArray config = station.folder.readConfig();
        QVERIFY(config.contains("RecordFolder=" + folder.toUtf8()));
        QVERIFY(config.contains("Encoder=1"));
    }
};

QTEST_MAIN(TestSettingsSave)
#include "tst_settingssave.moc"
