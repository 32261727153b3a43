/*
 * Tests StationRecords: the exact SQL its statement builders produce, the logo file chosen for a
 * type, LoadStations against a private MariaDB under several setups and with no server, errors
 * passed on to the caller, name lookups, and an identity stored through RecordingLog. Station
 * bundles a TAppDB, a TAppSettings and a StationRecords built from both. Its error handler records
 * each box and then reports it closed. init restarts and reloads the server and rewrites the
 * connection file before each test. So a changed port or a dropped table never reaches the next
 * test.
 */
#include "database/DatabaseError.h"
#include "database/RecordingLog.h"
#include "database/StationRecords.h"
#include "database/TAppDB.h"
#include "platform/IniFile.h"
#include "support/ManualClock.h"
#include "support/PrivateMariaDb.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QDateTime at(int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute, second));
}

// Gives "Active|TypeId|RegionId|StationName", e.g. "1|2|3|Surabaya Pro 2". A logger with nothing
// assigned gives "0|0|0|".
QString describe(const TStation &station)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(int(station.Active))
        .arg(station.TypeId)
        .arg(station.RegionId)
        .arg(station.StationName);
}

} // namespace

class TestStationRecords : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;
    QTemporaryDir m_dir;
    QString m_config;

    // What the main window holds: the connection, the settings, the records,
    // and the error boxes they produce.
    struct Station
    {
        TAppDB db;
        TAppSettings settings;
        // Members are built in declaration order, so db and settings exist before records is built
        // from them.
        StationRecords records{db, settings};
        QStringList boxes;

        explicit Station(const QString &configFile)
        {
            db.setConfigFile(configFile);
            // Each message is kept for the test to count, then the box is reported closed, as an
            // operator closing it would.
            db.setErrorHandler([this](const QString &message) {
                boxes << message;
                db.errorBoxClosed();
            });
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("config.ini"));
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void init()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY2(m_server.reload(), qPrintable(m_server.errorString()));
        // The file is removed first so the port 1 written by loadStationsWithoutServer does not
        // survive into later tests.
        QFile::remove(m_config);
        m_server.writeConnection(m_config);
    }

    void statements_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        const QDateTime march = QDateTime(QDate(2015, 3, 7), QTime(9, 5, 3, 250));
        const QDateTime newYear = QDateTime(QDate(2016, 1, 1), QTime(0, 0));

        QTest::newRow("S1") << StationRecords::SelectStations() << "Select * From station_settings";
        QTest::newRow("S2") << StationRecords::SelectRegionName(12) << "Select region_name From station_regions Where id = 12";
        QTest::newRow("S3") << StationRecords::SelectTypeName(4) << "Select type_name From station_types Where id = 4";
        QTest::newRow("S4") << StationRecords::InsertLog(2, march, QStringLiteral("2015-03-07/2_20150307_090503.mp3"),
                                                         QStringLiteral("mp3"))
                            << "Insert Into station_logs Values "
                               "(NULL,2,'2015-3-7 9:5:3','2015-03-07/2_20150307_090503.mp3','mp3',0,'0','0')";
        // The quote is doubled and the single backslash in the name comes out as two in the
        // statement.
        QTest::newRow("S4 quote and backslash")
            << StationRecords::InsertLog(4, newYear, QStringLiteral("O'Brien\\pagi.m4a"), QStringLiteral("aac"))
            << "Insert Into station_logs Values (NULL,4,'2016-1-1 0:0:0','O''Brien\\\\pagi.m4a','aac',0,'0','0')";
        QTest::newRow("S5") << StationRecords::UpdateLastLog(3, newYear)
                            << "Update station_settings Set last_log = '2016-1-1 0:0:0' Where id = 3";
        QTest::newRow("S6") << StationRecords::UpdateDuration(1, newYear, 3600)
                            << "Update station_logs Set duration = 3600 Where start_at = '2016-1-1 0:0:0' And station_id = 1";
        // 4000000000 does not fit a signed 32-bit int, and it is written unsigned and whole.
        QTest::newRow("S6 large") << StationRecords::UpdateDuration(2, march, 4000000000u)
                                  << "Update station_logs Set duration = 4000000000 Where start_at = '2015-3-7 9:5:3' "
                                     "And station_id = 2";
        QTest::newRow("S7") << StationRecords::UpdateStationRow(4, 2, 5, march)
                            << "UPDATE station_settings SET type_id = 2, region_id = 5, updated_at = '2015-3-7 9:5:3' "
                               "WHERE id = 4";
        // The two failure lines are compared as exact text; the recording log test counts them by
        // these constants.
        QTest::newRow("start failure line")
            << StationRecords::StartLogFailed
            << "Koneksi ke server MySQL FAILED, start Log GAGAL! silahkan cek setting database.";
        QTest::newRow("update failure line")
            << StationRecords::UpdateLogFailed
            << "Koneksi ke server MySQL FAILED, update Log GAGAL! silahkan cek setting database.";
    }

    void statements()
    {
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        QCOMPARE(statement, expected);
    }

    void logoFile_data()
    {
        QTest::addColumn<uint>("typeId");
        QTest::addColumn<QString>("file");
        // Types 1 to 4 get their own tier file. 0, 5 and 7 all fall to tier 5.
        QTest::newRow("none") << 0u << "logo_tier5.jpg";
        QTest::newRow("1") << 1u << "logo_tier1.jpg";
        QTest::newRow("2") << 2u << "logo_tier2.jpg";
        QTest::newRow("3") << 3u << "logo_tier3.jpg";
        QTest::newRow("4") << 4u << "logo_tier4.jpg";
        QTest::newRow("5") << 5u << "logo_tier5.jpg";
        QTest::newRow("7") << 7u << "logo_tier5.jpg";
    }

    void logoFile()
    {
        QFETCH(uint, typeId);
        QFETCH(QString, file);
        QCOMPARE(StationRecords::LogoFile(typeId), file);
    }

    void loadStations_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("dialogAssigns");
        QTest::addColumn<QStringList>("loggers");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("selectionDialogs");

        // The description of a logger left unassigned.
        const QString none = QStringLiteral("0|0|0|");
        // Logger 1 (type 1, region 1) is named region, space, type: "Jakarta Pro 1". Logger 3 has
        // region 0, so it stays inactive and nameless but keeps type 3. Logger 2's row is left at
        // its defaults.
        QTest::newRow("two identified, one half")
            << "UPDATE station_settings SET type_id = 1, region_id = 1 WHERE id = 1;"
               "UPDATE station_settings SET type_id = 3, region_id = 0 WHERE id = 3;"
               "UPDATE station_settings SET type_id = 2, region_id = 3 WHERE id = 4"
            << 0 << QStringList{"1|1|1|Jakarta Pro 1", none, "0|3|0|", "1|2|3|Surabaya Pro 2"} << true << 0;
        // Type 9 has no name row, so the name is "Bandung " with an empty type part. The logger is
        // still active.
        QTest::newRow("type without row")
            << "UPDATE station_settings SET type_id = 9, region_id = 2 WHERE id = 2" << 0
            << QStringList{none, "1|9|2|Bandung ", none, none} << true << 0;
        // Region 99 has no name row, so the name starts with the space: " Pro 4".
        QTest::newRow("region without row")
            << "UPDATE station_settings SET type_id = 4, region_id = 99 WHERE id = 2" << 0
            << QStringList{none, "1|4|99| Pro 4", none, none} << true << 0;
        // With row 2 gone, logger 2 stays unassigned while logger 1 loads normally.
        QTest::newRow("logger row missing")
            << "DELETE FROM station_settings WHERE id = 2;"
               "UPDATE station_settings SET type_id = 1, region_id = 7 WHERE id = 1"
            << 0 << QStringList{"1|1|7|Makassar Pro 1", none, none, none} << true << 0;
        // Ids 0, 5 and 77 match none of the four loggers. LoadStations returns false after showing
        // the selection dialog once.
        QTest::newRow("identities beyond the four loggers")
            << "INSERT INTO station_settings (id, type_id, region_id) VALUES (0, 1, 1), (5, 2, 2), (77, 3, 3)" << 0
            << QStringList{none, none, none, none} << false << 1;
        QTest::newRow("nothing assigned") << QString() << 0 << QStringList{none, none, none, none} << false << 1;
        // Here the selection dialog assigns logger 3, and LoadStations then returns true.
        QTest::newRow("nothing assigned, the dialog assigns logger 3")
            << QString() << 3 << QStringList{none, none, "1|2|5|Semarang Pro 2", none} << true << 1;
    }

    void loadStations()
    {
        QFETCH(QString, setup);
        QFETCH(int, dialogAssigns);
        QFETCH(QStringList, loggers);
        QFETCH(bool, result);
        QFETCH(int, selectionDialogs);

        if (!setup.isEmpty())
            QVERIFY2(m_server.execute(setup), qPrintable(m_server.errorString()));
        Station station(m_config);
        int settingsDialogs = 0;
        int shownSelections = 0;
        station.records.setDatabaseSettingsDialog([&] { ++settingsDialogs; });
        station.records.setStationSelectDialog([&] {
            ++shownSelections;
            if (dialogAssigns == 0)
                return;
            // station(3) is the third entry of Stations, as the expected list shows, so numbering
            // starts at 1.
            TStation &chosen = station.settings.station(dialogAssigns);
            chosen.TypeId = 2;
            chosen.RegionId = 5;
            chosen.StationName = QStringLiteral("Semarang Pro 2");
            chosen.Active = true;
        });

        QCOMPARE(station.records.LoadStations(), result);
        QStringList actual;
        for (const TStation &s : station.settings.Stations)
            actual << describe(s);
        QCOMPARE(actual, loggers);
        QCOMPARE(shownSelections, selectionDialogs);
        QCOMPARE(settingsDialogs, 0);
        // The connection stays open after a load, whether it succeeded or not.
        QVERIFY(station.db.isOpen());
    }

    // The settings dialog opens; what it saves waits for the next start.
    void loadStationsWithoutServer()
    {
        // Port 1 makes the connect fail. The dialog below writes a working file, but this call
        // keeps its failed result.
        IniFile(m_config).writeInteger(QStringLiteral("Connection"), QStringLiteral("Port"), 1);
        QVERIFY(m_server.execute(QStringLiteral("UPDATE station_settings SET type_id = 1, region_id = 1")));
        Station station(m_config);
        int settingsDialogs = 0;
        int selectionDialogs = 0;
        station.records.setDatabaseSettingsDialog([&] {
            ++settingsDialogs;
            m_server.writeConnection(m_config);
        });
        station.records.setStationSelectDialog([&] { ++selectionDialogs; });

        QVERIFY(!station.records.LoadStations());
        QCOMPARE(settingsDialogs, 1);
        QCOMPARE(selectionDialogs, 0);
        // The failed connect produces one error box, and every logger stays blank.
        QCOMPARE(station.boxes.size(), 1);
        for (const TStation &s : station.settings.Stations)
            QCOMPARE(describe(s), QStringLiteral("0|0|0|"));
        QVERIFY(!station.db.isOpen());
    }

    void loadStationsPassesStatementErrorsOn()
    {
        // A missing table makes LoadStations throw DatabaseError instead of returning false. The
        // lookup after the catch shows the connection still answers.
        QVERIFY(m_server.execute(QStringLiteral("DROP TABLE station_settings")));
        Station station(m_config);
        try {
            station.records.LoadStations();
            QFAIL("a missing table went unnoticed");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.code(), 1146);
            QVERIFY2(error.message().contains(QStringLiteral("station_settings")), qPrintable(error.message()));
        }
        QCOMPARE(station.records.RegionName(1), std::optional<QString>(QStringLiteral("Jakarta")));
    }

    void names()
    {
        Station station(m_config);
        QCOMPARE(station.records.RegionName(3), std::optional<QString>(QStringLiteral("Surabaya")));
        // An id with no row gives an empty optional, not an empty string. Type 0 does the same.
        QCOMPARE(station.records.RegionName(99), std::optional<QString>());
        QCOMPARE(station.records.TypeName(2), std::optional<QString>(QStringLiteral("Pro 2")));
        QCOMPARE(station.records.TypeName(0), std::optional<QString>());
    }

    // An identity goes to its row behind the recording log's writes, stamped when it was given.
    void storedIdentityReachesItsRow()
    {
        // The clock is fixed at 09:05:03.250, and updated_at shows 09:05:03, with the fraction
        // dropped as in SQLDateTime.
        ManualClock clock(at(9, 5, 3).addMSecs(250));
        RecordingLog log(m_config);
        log.StoreIdentity(2, 3, 4);
        // The write runs on the log's own thread, so the row is read only after the log is idle.
        QVERIFY(log.waitIdle(std::chrono::seconds(20)));
        // Only row 2 changes. The others keep 0,0, and their null updated_at shows as '-'.
        QCOMPARE(m_server.value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(',', id, type_id, region_id, "
                                               "IFNULL(updated_at, '-')) ORDER BY id SEPARATOR '|') FROM station_settings")),
                 QStringLiteral("1,0,0,-|2,3,4,2026-12-13 09:05:03|3,0,0,-|4,0,0,-"));
    }
};

QTEST_GUILESS_MAIN(TestStationRecords)
#include "tst_stationrecords.moc"
