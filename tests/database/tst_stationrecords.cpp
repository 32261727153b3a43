#include "database/DatabaseError.h"
#include "database/StationRecords.h"
#include "database/TAppDB.h"
#include "platform/IniFile.h"
#include "support/ManualClock.h"
#include "support/PrivateMariaDb.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <signal.h>

namespace {

QDateTime at(int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute, second));
}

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
    // and the activity log and error boxes they produce.
    struct Station
    {
        TAppDB db;
        TAppSettings settings;
        StationRecords records{db, settings};
        QStringList log;
        QStringList boxes;

        explicit Station(const QString &configFile)
        {
            db.setConfigFile(configFile);
            db.setLogHandler([this](const QString &line) { log << line; });
            records.setLogHandler([this](const QString &line) { log << line; });
            db.setErrorHandler([this](const QString &message) {
                boxes << message;
                db.errorBoxClosed();
            });
        }

        int count(const QString &line) const { return int(log.count(line)); }
    };

    // Every row of the recording log, oldest first.
    QStringList logRows()
    {
        const QString rows = m_server.value(QStringLiteral(
            "SELECT CONCAT_WS('|', station_id, start_at, filename, encoder, duration, reviewed, archived) "
            "FROM station_logs ORDER BY id"));
        return rows.isEmpty() ? QStringList() : rows.split(QLatin1Char('\n'));
    }

    QString lastLogs()
    {
        return m_server.value(QStringLiteral(
            "SELECT GROUP_CONCAT(IFNULL(last_log, '-') ORDER BY id SEPARATOR '|') FROM station_settings"));
    }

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
        QTest::newRow("S4 quote and backslash")
            << StationRecords::InsertLog(4, newYear, QStringLiteral("O'Brien\\pagi.m4a"), QStringLiteral("aac"))
            << "Insert Into station_logs Values (NULL,4,'2016-1-1 0:0:0','O''Brien\\\\pagi.m4a','aac',0,'0','0')";
        QTest::newRow("S5") << StationRecords::UpdateLastLog(3, newYear)
                            << "Update station_settings Set last_log = '2016-1-1 0:0:0' Where id = 3";
        QTest::newRow("S6") << StationRecords::UpdateDuration(1, newYear, 3600)
                            << "Update station_logs Set duration = 3600 Where start_at = '2016-1-1 0:0:0' And station_id = 1";
        QTest::newRow("S6 large") << StationRecords::UpdateDuration(2, march, 4000000000u)
                                  << "Update station_logs Set duration = 4000000000 Where start_at = '2015-3-7 9:5:3' "
                                     "And station_id = 2";
        QTest::newRow("S7") << StationRecords::UpdateStationRow(4, 2, 5, march)
                            << "UPDATE station_settings SET type_id = 2, region_id = 5, updated_at = '2015-3-7 9:5:3' "
                               "WHERE id = 4";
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

        const QString none = QStringLiteral("0|0|0|");
        QTest::newRow("two identified, one half")
            << "UPDATE station_settings SET type_id = 1, region_id = 1 WHERE id = 1;"
               "UPDATE station_settings SET type_id = 3, region_id = 0 WHERE id = 3;"
               "UPDATE station_settings SET type_id = 2, region_id = 3 WHERE id = 4"
            << 0 << QStringList{"1|1|1|Jakarta Pro 1", none, "0|3|0|", "1|2|3|Surabaya Pro 2"} << true << 0;
        QTest::newRow("type without row")
            << "UPDATE station_settings SET type_id = 9, region_id = 2 WHERE id = 2" << 0
            << QStringList{none, "1|9|2|Bandung ", none, none} << true << 0;
        QTest::newRow("region without row")
            << "UPDATE station_settings SET type_id = 4, region_id = 99 WHERE id = 2" << 0
            << QStringList{none, "1|4|99| Pro 4", none, none} << true << 0;
        QTest::newRow("logger row missing")
            << "DELETE FROM station_settings WHERE id = 2;"
               "UPDATE station_settings SET type_id = 1, region_id = 7 WHERE id = 1"
            << 0 << QStringList{"1|1|7|Makassar Pro 1", none, none, none} << true << 0;
        QTest::newRow("identities beyond the four loggers")
            << "INSERT INTO station_settings (id, type_id, region_id) VALUES (0, 1, 1), (5, 2, 2), (77, 3, 3)" << 0
            << QStringList{none, none, none, none} << false << 1;
        QTest::newRow("nothing assigned") << QString() << 0 << QStringList{none, none, none, none} << false << 1;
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
        QVERIFY(station.db.isOpen());
    }

    // The settings dialog opens; what it saves waits for the next start.
    void loadStationsWithoutServer()
    {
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
        QCOMPARE(station.boxes.size(), 1);
        for (const TStation &s : station.settings.Stations)
            QCOMPARE(describe(s), QStringLiteral("0|0|0|"));
        QVERIFY(!station.db.isOpen());
    }

    void loadStationsPassesStatementErrorsOn()
    {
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
        QCOMPARE(station.records.RegionName(99), std::optional<QString>());
        QCOMPARE(station.records.TypeName(2), std::optional<QString>(QStringLiteral("Pro 2")));
        QCOMPARE(station.records.TypeName(0), std::optional<QString>());
    }

    void logRecordStart_data()
    {
        QTest::addColumn<int>("logger");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("encoder");
        QTest::newRow("mp3") << 1 << "2026-12-13/1_20261213_090000.mp3" << "mp3";
        QTest::newRow("aac") << 4 << "2026-12-13/4_20261213_090000.m4a" << "aac";
        QTest::newRow("quote in the file name") << 2 << "O'Brien's/2_20261213_090000.mp3" << "mp3";
        QTest::newRow("backslash in the file name") << 3 << "2026-12\\13\\" << "mp3";
    }

    void logRecordStart()
    {
        QFETCH(int, logger);
        QFETCH(QString, file);
        QFETCH(QString, encoder);

        Station station(m_config);
        QVERIFY(station.records.LogRecordStart(logger, at(9), file, encoder));
        QCOMPARE(logRows(), QStringList{QStringLiteral("%1|2026-12-13 09:00:00|%2|%3|0|0|0").arg(logger).arg(file, encoder)});
        QStringList lastLog(4, QStringLiteral("-"));
        lastLog[logger - 1] = QStringLiteral("2026-12-13 09:00:00");
        QCOMPARE(lastLogs(), lastLog.join(QLatin1Char('|')));
        QVERIFY(station.log.isEmpty());
    }

    void durationsFollowTheRecording()
    {
        Station station(m_config);
        QVERIFY(station.records.LogRecordStart(2, at(9, 15, 30), QStringLiteral("a.mp3"), QStringLiteral("mp3")));
        for (const std::uint32_t duration : {6u, 12u, 18u, 18u, 2670u}) {
            QVERIFY(station.records.LogRecordDuration(2, at(9, 15, 30), duration));
            QCOMPARE(logRows(), QStringList{QStringLiteral("2|2026-12-13 09:15:30|a.mp3|mp3|%1|0|0").arg(duration)});
        }
        QVERIFY(!station.records.LogRecordDuration(2, at(9, 15, 31), 1));
        QVERIFY(!station.records.LogRecordDuration(1, at(9, 15, 30), 1));
        QCOMPARE(logRows().value(0), QStringLiteral("2|2026-12-13 09:15:30|a.mp3|mp3|2670|0|0"));
        QVERIFY(station.log.isEmpty());
    }

    // At a change of hour every logger starts a file at hh:00:00.
    void loggersStartingInTheSameSecondKeepTheirRows()
    {
        Station station(m_config);
        for (int logger = 1; logger <= 4; ++logger)
            QVERIFY(station.records.LogRecordStart(logger, at(10), QStringLiteral("%1.mp3").arg(logger),
                                                   QStringLiteral("mp3")));
        for (int tick = 1; tick <= 3; ++tick) {
            for (int logger = 1; logger <= 4; ++logger)
                QVERIFY(station.records.LogRecordDuration(logger, at(10), std::uint32_t(tick * 6 + logger)));
        }
        QCOMPARE(logRows(), (QStringList{QStringLiteral("1|2026-12-13 10:00:00|1.mp3|mp3|19|0|0"),
                                         QStringLiteral("2|2026-12-13 10:00:00|2.mp3|mp3|20|0|0"),
                                         QStringLiteral("3|2026-12-13 10:00:00|3.mp3|mp3|21|0|0"),
                                         QStringLiteral("4|2026-12-13 10:00:00|4.mp3|mp3|22|0|0")}));
    }

    void lastLogStampsOnlyTheLoggersRow()
    {
        Station station(m_config);
        QVERIFY(station.records.LogRecordStart(3, at(8, 30), QStringLiteral("3.mp3"), QStringLiteral("mp3")));
        QVERIFY(station.records.LogRecordStart(1, at(9, 0, 5), QStringLiteral("1.mp3"), QStringLiteral("mp3")));
        QCOMPARE(lastLogs(), QStringLiteral("2026-12-13 09:00:05|-|2026-12-13 08:30:00|-"));
    }

    void updateStation()
    {
        ManualClock clock(at(9, 5, 3).addMSecs(250));
        Station station(m_config);
        station.records.UpdateStation(2, 3, 4);
        QCOMPARE(m_server.value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(',', id, type_id, region_id, "
                                               "IFNULL(updated_at, '-')) ORDER BY id SEPARATOR '|') FROM station_settings")),
                 QStringLiteral("1,0,0,-|2,3,4,2026-12-13 09:05:03|3,0,0,-|4,0,0,-"));
    }

    void missingLogTable()
    {
        QVERIFY(m_server.execute(QStringLiteral("DROP TABLE station_logs")));
        Station station(m_config);
        try {
            station.records.LogRecordStart(1, at(9), QStringLiteral("1.mp3"), QStringLiteral("mp3"));
            QFAIL("a missing table went unnoticed");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.code(), 1146);
            QVERIFY2(error.message().contains(QStringLiteral("station_logs")), qPrintable(error.message()));
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, station.records.LogRecordDuration(1, at(9), 6));
        QVERIFY(station.db.isOpen());
        QVERIFY(station.boxes.isEmpty());
        QCOMPARE(lastLogs(), QStringLiteral("-|-|-|-"));
    }

    // The server stops while logger 1 records; the recording clock keeps
    // writing its duration. The first update fails on the stale connection
    // and opens the error box; while the operator leaves it open, every later
    // attempt adds its lines to the activity log and opens no second box.
    // When the server is back, the durations continue on the same row.
    void serverStoppedDuringRecording()
    {
        Station station(m_config);
        auto &db = station.db;
        auto &records = station.records;
        QVERIFY(records.LogRecordStart(1, at(9), QStringLiteral("1.mp3"), QStringLiteral("mp3")));
        QVERIFY(records.LogRecordDuration(1, at(9), 6));
        QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));

        std::uint32_t duration = 6;
        int updatesWhileBoxOpen = 0;
        int failedUpdates = 0;
        QTimer recordingClock;
        recordingClock.setInterval(50);
        connect(&recordingClock, &QTimer::timeout, this, [&] {
            ++updatesWhileBoxOpen;
            duration += 6;
            try {
                failedUpdates += records.LogRecordDuration(1, at(9), duration) ? 0 : 1;
            } catch (const DatabaseError &) {
                QFAIL("a closed connection raised instead of logging");
            }
        });
        db.setErrorHandler([&](const QString &message) {
            station.boxes << message;
            // A modal box: the event loop runs on until the operator closes it.
            QEventLoop box;
            QTimer::singleShot(800, &box, &QEventLoop::quit);
            box.exec();
            db.errorBoxClosed();
        });

        recordingClock.start();
        duration += 6;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, records.LogRecordDuration(1, at(9), duration));
        recordingClock.stop();

        QCOMPARE(station.boxes.size(), 1);
        QVERIFY(updatesWhileBoxOpen >= 3);
        QCOMPARE(failedUpdates, updatesWhileBoxOpen);
        QCOMPARE(station.count(StationRecords::UpdateLogFailed), updatesWhileBoxOpen);
        int refused = 0;
        for (const QString &line : std::as_const(station.log))
            refused += line.startsWith(QStringLiteral("MySQL ERROR! kode : 2002, ")) ? 1 : 0;
        QCOMPARE(refused, updatesWhileBoxOpen);

        // The box is closed: the next failure may show one again.
        db.setErrorHandler([&](const QString &message) {
            station.boxes << message;
            db.errorBoxClosed();
        });
        QVERIFY(!records.LogRecordStart(2, at(9, 30), QStringLiteral("2.mp3"), QStringLiteral("mp3")));
        QCOMPARE(station.count(StationRecords::StartLogFailed), 1);
        QCOMPARE(station.boxes.size(), 2);

        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        duration += 6;
        QVERIFY(records.LogRecordDuration(1, at(9), duration));
        QCOMPARE(logRows(), QStringList{QStringLiteral("1|2026-12-13 09:00:00|1.mp3|mp3|%1|0|0").arg(duration)});
    }

    // The server is killed while a duration update waits for its answer.
    void serverKilledDuringUpdate()
    {
        Station station(m_config);
        QVERIFY(station.records.LogRecordStart(1, at(11), QStringLiteral("1.mp3"), QStringLiteral("mp3")));
        QVERIFY(m_server.pause());
        m_server.signalAfter(SIGKILL, 500);
        try {
            station.records.LogRecordDuration(1, at(11), 6);
            QFAIL("the update outlived its server");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.isFatal(), qPrintable(QStringLiteral("%1 %2").arg(error.code()).arg(error.message())));
        }
        QCOMPARE(station.boxes.size(), 1);
        QVERIFY(!station.db.isOpen());

        QVERIFY(m_server.kill());
        QVERIFY(!station.records.LogRecordDuration(1, at(11), 12));
        QCOMPARE(station.count(StationRecords::UpdateLogFailed), 1);

        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(station.records.LogRecordDuration(1, at(11), 18));
        QCOMPARE(logRows(), QStringList{QStringLiteral("1|2026-12-13 11:00:00|1.mp3|mp3|18|0|0")});
    }
};

QTEST_GUILESS_MAIN(TestStationRecords)
#include "tst_stationrecords.moc"
