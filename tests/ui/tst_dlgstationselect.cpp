/*
 * Tests the station-selection dialog against a private MariaDB server that is started once and
 * reloaded before each test, so every test starts from the same station rows. The checks on what
 * may be saved are tested directly through the static SelectionProblems on hand-built choices. The
 * other tests build a dialog from a DialogRig and wait until the identity lists have been filled
 * from the database. They then drive the drop-downs and buttons as an operator would and check the
 * labels, the dialog's choices, the station_settings rows, config.ini and the program's settings.
 * Message boxes are caught by a BoxAnswerer so that their texts can be compared.
 */
#include "platform/IniFile.h"
#include "support/BoxAnswerer.h"
#include "support/DialogRig.h"
#include "support/PrivateMariaDb.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/ElidedLabel.h"
#include "ui/StationIdentityEntry.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgStationSelect.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The device names each logger's drop-down offers; device index 0 to 2 in a choice means the entry
// at that position here.
const QStringList Devices = {QStringLiteral("Monitor of Line_In_1"), QStringLiteral("Monitor of Line_In_2"),
                             QStringLiteral("Monitor of Line_In_3")};

// What the operator's choice in a drop-down does.
void pick(QComboBox *combo, const QString &text)
{
    // A missing text fails the test through QVERIFY2 and returns from this helper only, so the
    // caller goes on with the current index unchanged.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    // setCurrentIndex alone emits only currentIndexChanged, and activated is the signal for a
    // user's choice, so it is emitted by hand for the dialog to react as it would to a click.
    emit combo->activated(index);
}

// identities holds one '0' or '1' per logger, and devices holds one device index per logger, with
// -1 for none. For example, "1000" with {0, -1, 0, -1} gives logger 1 an identity and card 0, and
// gives logger 3 card 0 without an identity. Only these two fields are set, and the others keep
// their defaults.
TdlgStationSelect::Choices choicesOf(const QString &identities, const QList<int> &devices)
{
    TdlgStationSelect::Choices choices;
    for (int i = 0; i < LoggerCount; ++i) {
        choices.at(std::size_t(i)).IdentityEntered = identities.at(i) == QLatin1Char('1');
        choices.at(std::size_t(i)).DeviceIndex = devices.at(i);
    }
    return choices;
}

} // namespace

class TestDlgStationSelect : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;

    QString stationRows()
    {
        // Yields one "id,type_id,region_id,flag" group per row, ordered by id and joined by '|',
        // where the flag is 1 once updated_at is set, e.g. "2,2,2,1". Comparing it before and
        // after shows whether the dialog wrote anything.
        return m_server.value(QStringLiteral(
            "SELECT GROUP_CONCAT(CONCAT_WS(',', id, type_id, region_id, updated_at IS NOT NULL) ORDER BY id "
            "SEPARATOR '|') FROM station_settings"));
    }

    // Shown, and the station lists arrived.
    static bool shownAndFilled(TdlgStationSelect &dialog)
    {
        dialog.show();
        // Logger 4's type list is taken as the sign that the lists arrived; qWaitFor processes
        // events until it has items or its default timeout passes, and then returns false.
        auto *types = dialog.findChild<StationIdentityEntry *>(QStringLiteral("edIdentity4"))
                          ->findChild<QComboBox *>(QStringLiteral("edTypeId"));
        return QTest::qWaitFor([types] { return types->count() > 0; });
    }

    static QComboBox *entryList(TdlgStationSelect &dialog, int logger, const char *name)
    {
        // logger counts from 1, as in the names edIdentity1 to edIdentity4.
        return child<StationIdentityEntry>(dialog, QStringLiteral("edIdentity%1").arg(logger))
            ->findChild<QComboBox *>(QLatin1String(name));
    }

    // The operator's entry of an identity.
    static void enter(TdlgStationSelect &dialog, int logger, const QString &type, const QString &region)
    {
        // Type first, then region: the pick of the region completes the entry, as
        // identityEntryAssigns shows.
        pick(entryList(dialog, logger, "edTypeId"), type);
        pick(entryList(dialog, logger, "edRegionId"), region);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void init()
    {
        // Runs before every test function and data row, so rows written by one test never reach
        // the next.
        QVERIFY2(m_server.reload(), qPrintable(m_server.errorString()));
    }

    void selectionProblems_data()
    {
        QTest::addColumn<QString>("identities");
        QTest::addColumn<QList<int>>("devices");
        QTest::addColumn<QString>("expected");

        const QString noIdentity = QStringLiteral(" - Program dan Daerah belum dipilih!\r\n");
        const QString shared = QStringLiteral(" - Soundcard tidak boleh ada yang sama!\r\n");
        // Each problem is one line ending in "\r\n", and when both checks fail the identity line
        // comes first. A device index of -1 on several loggers does not count as a shared card.
        QTest::newRow("nothing chosen") << "0000" << QList<int>{-1, -1, -1, -1} << noIdentity;
        // No card on any logger is not a problem by itself.
        QTest::newRow("one identity, no device anywhere") << "1000" << QList<int>{-1, -1, -1, -1} << "";
        // Logger 3 has no identity, yet its card still counts as shared.
        QTest::newRow("loggers 1 and 3 on one card") << "1000" << QList<int>{0, -1, 0, -1} << shared;
        QTest::newRow("three on one card, said once") << "1100" << QList<int>{1, 1, 1, -1} << shared;
        QTest::newRow("two pairs, said once") << "1111" << QList<int>{0, 0, 2, 2} << shared;
        QTest::newRow("both checks fail") << "0000" << QList<int>{0, 2, 0, -1} << noIdentity + shared;
        QTest::newRow("distinct cards") << "0110" << QList<int>{2, 0, 1, -1} << "";
    }

    void selectionProblems()
    {
        QFETCH(QString, identities);
        QFETCH(QList<int>, devices);
        QFETCH(QString, expected);
        QCOMPARE(TdlgStationSelect::SelectionProblems(choicesOf(identities, devices)), expected);
    }

    void simpanShowsProblemsInOneBoxAndStaysOpen()
    {
        DialogRig program("", &m_server);
        TdlgStationSelect dialog(program.choices, program.recordingLog, program.config, program.settings, Devices, nullptr);
        QVERIFY(shownAndFilled(dialog));
        // Loggers 1 and 3 on the same card with no identity entered anywhere, so both checks fail.
        child<QComboBox>(dialog, "edDeviceId1")->setCurrentIndex(1);
        child<QComboBox>(dialog, "edDeviceId3")->setCurrentIndex(1);
        // Taken before the click, so that the comparison below shows nothing was written.
        const QString rows = stationRows();

        // Set up before the click so that the box is answered and its text recorded instead of
        // blocking.
        BoxAnswerer boxes;
        child<QPushButton>(dialog, "btnSelect")->click();

        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts.constFirst().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral(" - Program dan Daerah belum dipilih!"),
                              QStringLiteral(" - Soundcard tidak boleh ada yang sama!")}));
        QVERIFY(dialog.isVisible());
        // A dialog that was never finished keeps QDialog's initial Rejected result.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(stationRows(), rows);
        QVERIFY(program.folder.readConfig().indexOf("RecordDeviceName") < 0);
    }

    void assignStation_data()
    {
        QTest::addColumn<uint>("typeId");
        QTest::addColumn<uint>("regionId");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("kept"); // type,region the dialog holds afterwards

        // The two rejected rows expect the name and ids of the baseline assignment of 1,1 made in
        // the test, because a rejected pair leaves the earlier assignment in place.
        QTest::newRow("known pair") << 2u << 3u << true << "Surabaya Pro 2" << "2,3";
        QTest::newRow("region without a row") << 2u << 99u << false << "Jakarta Pro 1" << "1,1";
        QTest::newRow("type without a row") << 99u << 5u << false << "Semarang" << "1,1";
    }

    void assignStation()
    {
        QFETCH(uint, typeId);
        QFETCH(uint, regionId);
        QFETCH(bool, accepted);
        QFETCH(QString, label);
        QFETCH(QString, kept);

        DialogRig program("", &m_server);
        TdlgStationSelect dialog(program.choices, program.recordingLog, program.config, program.settings, Devices, nullptr);
        // Every logger's label reads "Stasiun" until an identity is assigned.
        QCOMPARE(child<ElidedLabel>(dialog, "Label2")->fullText(), QStringLiteral("Stasiun"));
        // Names come from the lists the database gave: none before they arrive.
        QVERIFY(!dialog.AssignStation(2, 1, 1));
        QVERIFY(shownAndFilled(dialog));
        // The baseline assignment that the rejected rows must leave standing.
        QVERIFY(dialog.AssignStation(2, 1, 1));
        QCOMPARE(dialog.AssignStation(2, typeId, regionId), accepted);

        QCOMPARE(child<ElidedLabel>(dialog, "Label2")->fullText(), label);
        // AssignStation counts loggers from 1 while choices() counts from 0, so logger 2 is at(1).
        const TdlgStationSelect::LoggerChoice choice = dialog.choices().at(1);
        QCOMPARE(QStringLiteral("%1,%2").arg(choice.TypeId).arg(choice.RegionId), kept);
        QCOMPARE(choice.StationName, label);
        // The other loggers are not touched.
        QCOMPARE(dialog.choices().at(0).TypeId, 0u);
        QCOMPARE(child<ElidedLabel>(dialog, "Label1")->fullText(), QStringLiteral("Stasiun"));
    }

    void identityEntryAssigns()
    {
        DialogRig program("", &m_server);
        TdlgStationSelect dialog(program.choices, program.recordingLog, program.config, program.settings, Devices, nullptr);
        QVERIFY(shownAndFilled(dialog));
        QComboBox *types = entryList(dialog, 3, "edTypeId");
        QComboBox *regions = entryList(dialog, 3, "edRegionId");
        // The counts follow the station rows of the reloaded database.
        QCOMPARE(types->count(), 4);
        QCOMPARE(regions->count(), 7);
        QCOMPARE(types->currentIndex(), -1);
        QCOMPARE(regions->currentIndex(), -1);

        // Present so that any box the entry raises is caught; the test ends by checking that none
        // was shown.
        BoxAnswerer boxes;
        // Half an entry assigns nothing.
        pick(types, QStringLiteral("Pro 2"));
        // Logger 3 is choices().at(2).
        QVERIFY(!dialog.choices().at(2).IdentityEntered);
        QCOMPARE(child<ElidedLabel>(dialog, "Label3")->fullText(), QStringLiteral("Stasiun"));

        pick(regions, QStringLiteral("Surabaya"));
        TdlgStationSelect::LoggerChoice choice = dialog.choices().at(2);
        QVERIFY(choice.IdentityEntered);
        QCOMPARE(choice.TypeId, 2u);
        QCOMPARE(choice.RegionId, 3u);
        QCOMPARE(choice.StationName, QStringLiteral("Surabaya Pro 2"));
        QCOMPARE(boxes.texts, QStringList());
    }

    void simpanSavesIdentitiesAndDeviceNames()
    {
        // Station 2 starts with an older card name and a frequency, and station 4 starts with a
        // card that must survive the save.
        DialogRig program("[Station 2 Settings]\nRecordDeviceName=Lama\nRecordFreq=48000\n"
                                  "[Station 4 Settings]\nRecordDeviceName=Tetap\n", &m_server);
        // The in-memory settings are seeded for station 2 only, to match the file.
        program.settings.station(2).RecordDeviceName = QStringLiteral("Lama");
        TdlgStationSelect dialog(program.choices, program.recordingLog, program.config, program.settings, Devices, nullptr);
        QVERIFY(shownAndFilled(dialog));
        enter(dialog, 1, QStringLiteral("Pro 1"), QStringLiteral("Jakarta"));
        enter(dialog, 2, QStringLiteral("Pro 2"), QStringLiteral("Bandung"));
        enter(dialog, 3, QStringLiteral("Pro 3"), QStringLiteral("Surabaya"));
        child<QComboBox>(dialog, "edDeviceId1")->setCurrentIndex(0);
        // Logger 2 has its card taken away with Delete.
        auto *device2 = child<QComboBox>(dialog, "edDeviceId2");
        device2->setCurrentIndex(1);
        // Delete clears the drop-down to no selection, which frees card 1 for logger 4 below.
        QTest::keyClick(device2, Qt::Key_Delete);
        QCOMPARE(device2->currentIndex(), -1);
        child<QComboBox>(dialog, "edDeviceId3")->setCurrentIndex(2);
        // A card without an identity is not saved.
        child<QComboBox>(dialog, "edDeviceId4")->setCurrentIndex(1);

        BoxAnswerer boxes;
        child<QPushButton>(dialog, "btnSelect")->click();
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());

        // QTRY_COMPARE polls until the rows match or its timeout passes. Logger 4 has no identity,
        // so its row keeps zero ids and no updated_at.
        QTRY_COMPARE(stationRows(), QStringLiteral("1,1,1,1|2,2,2,1|3,3,3,1|4,0,0,0"));
        const IniFile ini(program.config.ConfigFile());
        // The "(missing)" default tells a key that is absent apart from one that was written
        // empty.
        const auto deviceKey = [&ini](int logger) {
            return ini.readString(QStringLiteral("Station %1 Settings").arg(logger), QStringLiteral("RecordDeviceName"),
                                  QStringLiteral("(missing)"));
        };
        QCOMPARE(deviceKey(1), Devices.at(0));
        // Logger 2 had an identity but its card was taken away, so its key is written empty rather
        // than left at the old name.
        QCOMPARE(deviceKey(2), QString());
        QCOMPARE(deviceKey(3), Devices.at(2));
        // Logger 4 has no identity, so its section is not written and the old card name stays.
        QCOMPARE(deviceKey(4), QStringLiteral("Tetap"));
        // The save rewrites only the card name and leaves the section's other keys alone.
        QCOMPARE(ini.readInteger(QStringLiteral("Station 2 Settings"), QStringLiteral("RecordFreq"), 0), 48000);

        const QStringList names = {QStringLiteral("Jakarta Pro 1"), QStringLiteral("Bandung Pro 2"),
                                   QStringLiteral("Surabaya Pro 3"), QStringLiteral("Stasiun")};
        const QStringList recordDevices = {Devices.at(0), QString(), Devices.at(2), QString()};
        for (int n = 1; n <= LoggerCount; ++n) {
            const TStation &s = program.settings.station(n);
            // Only a logger with both an identity and a card becomes active: logger 2 lacks a card
            // and logger 4 lacks an identity.
            QCOMPARE(s.Active, n == 1 || n == 3);
            QCOMPARE(s.TypeId, n == 4 ? 0u : std::uint32_t(n));
            QCOMPARE(s.RegionId, n == 4 ? 0u : std::uint32_t(n));
            QCOMPARE(s.StationName, names.at(n - 1));
            // Logger 4's in-memory card name stays empty, since only station 2 was seeded and its
            // section is not saved.
            QCOMPARE(s.RecordDeviceName, recordDevices.at(n - 1));
        }
    }

    void looksAsDesignedWithOrWithoutALogo_data()
    {
        QTest::addColumn<QByteArray>("logo"); // "" for no file
        QTest::addColumn<bool>("shown");

        // A real 300 by 60 JPEG is built in memory so that the "logo" row has a file that can be
        // decoded.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage image(300, 60, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QVERIFY(image.save(&buffer, "JPG"));
        QTest::newRow("logo") << jpeg << true;
        QTest::newRow("no logo file") << QByteArray() << false;
        // A file is written, but its bytes are not a picture, so no pixmap may be shown.
        QTest::newRow("broken logo file") << QByteArray("no picture") << false;
    }

    void looksAsDesignedWithOrWithoutALogo()
    {
        QFETCH(QByteArray, logo);
        QFETCH(bool, shown);

        DialogRig program("", &m_server);
        // An empty logo means no file is written at all.
        if (!logo.isEmpty()) {
            QFile file(program.config.AssetsDir() + QStringLiteral("logo.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed when it goes out of scope, so its bytes are on disk before the
            // dialog is built and loads the logo.
            file.write(logo);
        }
        TdlgStationSelect dialog(program.choices, program.recordingLog, program.config, program.settings, Devices, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Pilih Stasiun"));
        QCOMPARE(dialog.size(), QSize(530, 620));
        auto *image = child<QLabel>(dialog, "Image1");
        QCOMPARE(image->pixmap().isNull(), !shown);
        // The image area keeps its height whether or not a logo is shown.
        QCOMPARE(image->height(), 76);
        for (int n = 1; n <= LoggerCount; ++n) {
            auto *group = child<QGroupBox>(dialog, QStringLiteral("grpLogger%1").arg(n));
            QCOMPARE(group->title(), QStringLiteral("Logger %1").arg(n));
            auto *device = child<QComboBox>(dialog, QStringLiteral("edDeviceId%1").arg(n));
            // Every logger is offered every device, and none is preselected.
            QCOMPARE(device->count(), Devices.size());
            QCOMPARE(device->itemText(2), Devices.at(2));
            QCOMPARE(device->currentIndex(), -1);
        }
        QCOMPARE(child<QPushButton>(dialog, "btnSelect")->text(), QStringLiteral("Simpan"));
    }
};

QTEST_MAIN(TestDlgStationSelect)
#include "tst_dlgstationselect.moc"
