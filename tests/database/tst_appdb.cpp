/*
 * Runs the TAppDB tests against a private MariaDB server, which initTestCase starts once and init
 * starts again before each test. Before each test, init also rewrites the config file with the
 * keys that point at that server. Each test either reads the "Connection" section of that INI file
 * or connects through a Probe. Probe wraps a TAppDB and records every message passed to its error
 * handler ("boxes") and every logLine it emits ("log"). The later tests stop, kill or pause the
 * server so they can count how fatal errors turn into boxes, log lines and closed connections.
 */
#include "database/DatabaseError.h"
#include "database/TAppDB.h"
#include "database/TFIBDataQuery.h"
#include "platform/IniFile.h"
#include "support/PrivateMariaDb.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

#include <functional>

namespace {

// Section name under which writeKey stores every key and TAppDB reads them.
const QString Connection = QStringLiteral("Connection");

// Every key of section "Connection" as the program keeps it.
QVariant settingOf(const TAppDB::Settings &s, const QString &key)
{
    // Maps each of the sixteen key names to a getter on s, so rows can name a field as text. The
    // lambdas capture s by reference and are rebuilt on each call, so they read the Settings
    // passed in. The key must be one of these names, because value() on any other key returns an
    // empty std::function, which throws when called.
    const QHash<QString, std::function<QVariant()>> fields = {
        {QStringLiteral("Server"), [&] { return QVariant(s.Server); }},
        {QStringLiteral("Database"), [&] { return QVariant(s.Database); }},
        {QStringLiteral("Protocol"), [&] { return QVariant(s.Protocol); }},
        {QStringLiteral("Port"), [&] { return QVariant(s.Port); }},
        {QStringLiteral("UserName"), [&] { return QVariant(s.UserName); }},
        {QStringLiteral("Password"), [&] { return QVariant(s.Password); }},
        {QStringLiteral("DefaultSortType"), [&] { return QVariant(s.DefaultSortType); }},
        {QStringLiteral("DisconnectedMode"), [&] { return QVariant(s.DisconnectedMode); }},
        {QStringLiteral("EnableBCD"), [&] { return QVariant(s.EnableBCD); }},
        {QStringLiteral("EnableFMTBCD"), [&] { return QVariant(s.EnableFMTBCD); }},
        {QStringLiteral("LocalFailover"), [&] { return QVariant(s.LocalFailover); }},
        {QStringLiteral("Pooling"), [&] { return QVariant(s.Pooling); }},
        {QStringLiteral("PoolingConnectionLifetime"), [&] { return QVariant(s.PoolingConnectionLifetime); }},
        {QStringLiteral("PoolingMaxPoolSize"), [&] { return QVariant(s.PoolingMaxPoolSize); }},
        {QStringLiteral("PoolingMinPoolSize"), [&] { return QVariant(s.PoolingMinPoolSize); }},
        {QStringLiteral("PoolingValidate"), [&] { return QVariant(s.PoolingValidate); }},
    };
    return fields.value(key)();
}

} // namespace

class TestAppDB : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;
    // Holds config.ini; QTemporaryDir removes the directory and the file when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // Set in initTestCase; each test rewrites or replaces this file.
    QString m_config;

    // A connection to the private server that counts what it reports.
    struct Probe
    {
        // Each Probe owns a separate TAppDB, so eachInstanceHasItsOwnConnection can compare two of
        // them.
        TAppDB db;
        // One entry per message handed to the error handler; the tests count these as shown boxes.
        QStringList boxes;
        // One entry per logLine signal; failures that occur while a box is already open land here
        // instead of in boxes.
        QStringList log;

        explicit Probe(const QString &configFile)
        {
            db.setConfigFile(configFile);
            // Both lambdas capture this, so the counters belong to the Probe that built db.
            db.setErrorHandler([this](const QString &message) { boxes << message; });
            // With db as the context object, Qt drops this connection when db is destroyed.
            QObject::connect(&db, &TAppDB::logLine, &db, [this](const QString &line) { log << line; });
        }
    };

    void writeKey(const QString &key, const QString &value) const
    {
        // Opens the file afresh for each key, so several calls add keys to the same section one
        // after another.
        IniFile(m_config).writeString(Connection, key, value);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("config.ini"));
        // The server stays up across tests; only init and the tests that stop it change that.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void init()
    {
        // Removing the file first means keys written by the previous test, such as a wrong
        // password, cannot leak into this one.
        QFile::remove(m_config);
        m_server.writeConnection(m_config);
        // Starts the server again, so a test that stopped or killed it leaves a running server for
        // the next test.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void defaultsWithoutConfigFile()
    {
        TAppDB db;
        QCOMPARE(db.ConfigFile(), QStringLiteral("config.ini"));
        db.setConfigFile(m_dir.filePath(QStringLiteral("missing/config.ini")));
        // The file does not exist, so every setting keeps its built-in default.
        db.LoadConfig();
        QCOMPARE(db.Server(), QStringLiteral("localhost"));
        // The settings keep port 0, while the connection below reports 3306, so the 0 is replaced
        // only when the QSqlDatabase is set up.
        QCOMPARE(db.Port(), 0);
        QCOMPARE(db.Database(), QString());
        QCOMPARE(db.Protocol(), 0);
        QCOMPARE(db.settings().UserName, QStringLiteral("root"));
        QCOMPARE(db.settings().Password, QString());
        QCOMPARE(db.settings().DefaultSortType, 1);
        QCOMPARE(db.settings().PoolingMaxPoolSize, 100);
        QVERIFY(!db.settings().Pooling);
        QVERIFY(!db.settings().LocalFailover);

        const QSqlDatabase connection = db.Connection();
        QCOMPARE(connection.hostName(), QStringLiteral("localhost"));
        QCOMPARE(connection.port(), 3306);
        QCOMPARE(connection.userName(), QStringLiteral("root"));
        QCOMPARE(connection.password(), QString());
        QCOMPARE(connection.databaseName(), QString());
    }

    void everyKeyIsRead_data()
    {
        // key names the Settings field to check, writtenKey is the spelling used in the file, text
        // is the raw value, and expected is what the field should hold.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("writtenKey");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");

        auto row = [](const char *name, const char *key, const char *written, const char *text, QVariant expected) {
            QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(written)
                                << QString::fromLatin1(text) << expected;
        };
        // These rows write "server", "DATABASE" and "Username" to show that key lookup ignores
        // case.
        row("Server", "Server", "server", "db.studio.lan", QStringLiteral("db.studio.lan"));
        row("Database", "Database", "DATABASE", "radio_logs", QStringLiteral("radio_logs"));
        row("Protocol", "Protocol", "Protocol", "2", 2);
        row("Port", "Port", "Port", "3310", 3310);
        // Hex is accepted with a 0x or $ prefix: 0x0CEE is 12*256 + 14*16 + 14 = 3310.
        row("Port hex", "Port", "Port", "0x0CEE", 3310);
        row("Port hex with a dollar", "Port", "Port", "$CEE", 3310);
        // A number that cannot be parsed falls back to the key's default, which for Port is 0.
        row("Port dollar alone", "Port", "Port", "$", 0);
        row("Port junk", "Port", "Port", "33o6", 0);
        row("Pooling with a dollar", "Pooling", "Pooling", "$1", true);
        row("UserName as the dialog writes it", "UserName", "Username", "logger", QStringLiteral("logger"));
        row("Password", "Password", "Password", "s3cr'et", QStringLiteral("s3cr'et"));
        row("DefaultSortType", "DefaultSortType", "DefaultSortType", "2", 2);
        row("DisconnectedMode", "DisconnectedMode", "DisconnectedMode", "1", true);
        // Flags are read as integers, and any non-zero value counts as true.
        row("EnableBCD any non-zero", "EnableBCD", "EnableBCD", "7", true);
        row("EnableFMTBCD", "EnableFMTBCD", "EnableFMTBCD", "1", true);
        row("LocalFailover", "LocalFailover", "LocalFailover", "1", true);
        row("Pooling", "Pooling", "Pooling", "1", true);
        row("PoolingConnectionLifetime", "PoolingConnectionLifetime", "PoolingConnectionLifetime", "60", 60);
        row("PoolingMaxPoolSize", "PoolingMaxPoolSize", "PoolingMaxPoolSize", "12", 12);
        // The unparsable value falls back to the default of 100, not to 0.
        row("PoolingMaxPoolSize junk", "PoolingMaxPoolSize", "PoolingMaxPoolSize", "many", 100);
        row("PoolingMinPoolSize", "PoolingMinPoolSize", "PoolingMinPoolSize", "3", 3);
        row("PoolingValidate", "PoolingValidate", "PoolingValidate", "1", true);
    }

    void everyKeyIsRead()
    {
        QFETCH(QString, key);
        QFETCH(QString, writtenKey);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);

        // The file written by init is removed, so the file holds only the one key under test.
        QFile::remove(m_config);
        writeKey(writtenKey, text);
        TAppDB db;
        db.setConfigFile(m_config);
        db.LoadConfig();
        // settingOf takes a Settings, so an unknown key in the data would throw instead of failing
        // the comparison.
        QCOMPARE(settingOf(db.settings(), key), expected);

        // Every other key keeps its default.
        const TAppDB::Settings defaults;
        // Compares against a default-constructed Settings, which shows that LoadConfig's fallbacks
        // match the struct's member defaults and that the key under test fills only its own field.
        for (const QString &other :
             {QStringLiteral("Server"), QStringLiteral("Database"), QStringLiteral("Protocol"), QStringLiteral("Port"),
              QStringLiteral("UserName"), QStringLiteral("Password"), QStringLiteral("DefaultSortType"),
              QStringLiteral("DisconnectedMode"), QStringLiteral("EnableBCD"), QStringLiteral("EnableFMTBCD"),
              QStringLiteral("LocalFailover"), QStringLiteral("Pooling"), QStringLiteral("PoolingConnectionLifetime"),
              QStringLiteral("PoolingMaxPoolSize"), QStringLiteral("PoolingMinPoolSize"),
              QStringLiteral("PoolingValidate")}) {
            if (other != key)
                QCOMPARE(settingOf(db.settings(), other), settingOf(defaults, other));
        }
    }

    void settingsReachTheConnection_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("expectedPort");
        QTest::newRow("port given") << "3310" << 3310;
        QTest::newRow("port 0") << "0" << 3306;
        // A null string means the Port key is never written, unlike "0", which is written; both
        // end up as 3306.
        QTest::newRow("port missing") << QString() << 3306;
    }

    void settingsReachTheConnection()
    {
        QFETCH(QString, port);
        QFETCH(int, expectedPort);

        QFile::remove(m_config);
        writeKey(QStringLiteral("Server"), QStringLiteral("db.studio.lan"));
        writeKey(QStringLiteral("Database"), QStringLiteral("radio_logs"));
        writeKey(QStringLiteral("UserName"), QStringLiteral("logger"));
        writeKey(QStringLiteral("Password"), QStringLiteral("pw"));
        // isNull rather than isEmpty keeps the "port missing" row apart from an empty value.
        if (!port.isNull())
            writeKey(QStringLiteral("Port"), port);
        TAppDB db;
        db.setConfigFile(m_config);
        db.LoadConfig();
        const QSqlDatabase connection = db.Connection();
        QCOMPARE(connection.hostName(), QStringLiteral("db.studio.lan"));
        QCOMPARE(connection.databaseName(), QStringLiteral("radio_logs"));
        QCOMPARE(connection.userName(), QStringLiteral("logger"));
        QCOMPARE(connection.password(), QStringLiteral("pw"));
        QCOMPARE(connection.port(), expectedPort);
    }

    void queriesRunOnTheConnection()
    {
        Probe probe(m_config);
        QVERIFY(!probe.db.isOpen());
        // Connect returns whether the connection opened, and isOpen reflects that state.
        QVERIFY(probe.db.Connect());
        QVERIFY(probe.db.isOpen());

        auto query = probe.db.QueryCreateNew();
        query->setSQL(QStringLiteral("Select id, type_name From station_types Where id <= 2 Order By id"));
        query->Open();
        QVERIFY(query->Active());
        QStringList rows;
        // Eof, Next and Field* walk the result one row at a time; both the index and the
        // column-name lookups read the current row.
        for (; !query->Eof(); query->Next())
            rows << QStringLiteral("%1=%2").arg(query->FieldAsInteger(0)).arg(query->FieldByNameAsString(QStringLiteral("type_name")));
        QCOMPARE(rows, (QStringList{QStringLiteral("1=Pro 1"), QStringLiteral("2=Pro 2")}));
        // Past the last row the values are empty.
        QCOMPARE(query->FieldAsString(1), QString());
        QCOMPARE(query->FieldByNameAsInteger(QStringLiteral("id")), 0);
        // An unknown column name throws instead of returning an empty value.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, query->FieldByNameAsString(QStringLiteral("region_name")));
        // The result has two columns, 0 and 1, so index 2 throws.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, query->FieldAsString(2));
        query->Close();
        QVERIFY(!query->Active());

        query->setSQL(QStringLiteral("Update station_settings Set type_id = 0"));
        QCOMPARE(query->ExecSQL(), 4); // unchanged rows count as well

        probe.db.Disconnect();
        QVERIFY(!probe.db.isOpen());
        // A second Disconnect on a closed connection does nothing and shows no box.
        probe.db.Disconnect();
        QVERIFY(!probe.db.isOpen());
        QVERIFY(probe.boxes.isEmpty());

        // A query on a closed connection opens it first.
        query->setSQL(QStringLiteral("Select count(*) From station_regions"));
        // Open connects on its own when the connection is closed; seven rows in station_regions is
        // a property of the private server's data.
        query->Open();
        QVERIFY(probe.db.isOpen());
        QCOMPARE(query->FieldAsInteger(0), 7);
    }

    void eachInstanceHasItsOwnConnection()
    {
        // The count is taken first so connections left by earlier tests do not affect the sums
        // below.
        const QStringList before = QSqlDatabase::connectionNames();
        auto first = std::make_unique<Probe>(m_config);
        Probe second(m_config);
        QVERIFY(first->db.Connect());
        QVERIFY(second.db.Connect());
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 2);
        // Destroying one TAppDB removes only its own named connection; the other stays open and
        // usable.
        first.reset();
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 1);
        QVERIFY(second.db.isOpen());
        auto query = second.db.QueryCreateNew();
        query->setSQL(QStringLiteral("Select 1"));
        query->Open();
        QCOMPARE(query->FieldAsInteger(0), 1);
    }

    void failedConnections_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // code is the MySQL error number expected from the failed connect; boxes is how many
        // messages reach the error handler.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("boxes");

        // A wrong password (1045) and an unknown database (1049) are rejected by a running server
        // and show no box; only the refused connection (2002) is fatal.
        QTest::newRow("wrong password") << "Password" << "wrong" << 1045 << 0;
        QTest::newRow("unknown database") << "Database" << "no_such_db" << 1049 << 0;
        // Nothing listens on port 1.
        QTest::newRow("refused") << "Port" << "1" << 2002 << 1;
    }

    void failedConnections()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, code);
        QFETCH(int, boxes);

        // Overwrites one of the keys init wrote, so everything else still points at the working
        // server.
        writeKey(key, value);
        Probe probe(m_config);
        QVERIFY(!probe.db.Connect());
        QVERIFY(!probe.db.isOpen());
        QCOMPARE(DatabaseError::codeOf(probe.db.lastConnectError()), code);
        QCOMPARE(probe.boxes.size(), boxes);

        // A statement then fails with the reason.
        auto query = probe.db.QueryCreateNew();
        query->setSQL(QStringLiteral("Select 1"));
        try {
            // The statement tries to connect first and rethrows the same error code as the
            // connect.
            query->Open();
            QFAIL("the statement ran without a connection");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.code(), code);
            QVERIFY(!error.message().isEmpty());
        }
        // The second fatal error came while the first box was open.
        QCOMPARE(probe.boxes.size(), boxes);
        // Fatal failures after the first box go to the log: one line for the refused case, none
        // for the non-fatal ones.
        QCOMPARE(probe.log.size(), boxes);
    }

    void emptyDatabaseConnectsButTablesAreUnknown()
    {
        // An empty value, rather than a missing key, makes the connection select no database.
        writeKey(QStringLiteral("Database"), QString());
        Probe probe(m_config);
        QVERIFY(probe.db.Connect());
        auto query = probe.db.QueryCreateNew();
        query->setSQL(QStringLiteral("Select * From station_settings"));
        try {
            query->Open();
            QFAIL("a table without database was found");
        } catch (const DatabaseError &error) {
            // 1046 means no database is selected; it is not fatal, so the connection stays open
            // and no box appears.
            QCOMPARE(error.code(), 1046);
            QVERIFY(!error.isFatal());
        }
        QVERIFY(probe.db.isOpen());
        QVERIFY(probe.boxes.isEmpty());
    }

    // A stopped server: the statement on the stale connection fails fatally,
    // one box; the connection counts as closed; while the box is open the
    // failed reconnects go to the log; once it is closed the next failure
    // shows a box again; when the server is back, the same object connects.
    void fatalErrorsShowOneBoxAtATime()
    {
        Probe probe(m_config);
        QVERIFY(probe.db.Connect());
        auto query = probe.db.QueryCreateNew();
        // The server stops after Connect, so the open connection is stale rather than closed.
        QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));

        query->setSQL(QStringLiteral("Select count(*) From station_types"));
        try {
            query->Open();
            QFAIL("a stopped server answered");
        } catch (const DatabaseError &error) {
            // On failure, the code and message show which error was not classed as fatal.
            QVERIFY2(error.isFatal(), qPrintable(QStringLiteral("%1 %2").arg(error.code()).arg(error.message())));
        }
        QVERIFY(!probe.db.isOpen());
        QCOMPARE(probe.boxes.size(), 1);
        QVERIFY(probe.db.isErrorBoxOpen());

        // Each round produces two failures, from Connect and from Open. Three rounds give the six
        // log lines below, while boxes stays at 1 because the box is still open.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(!probe.db.Connect());
            QVERIFY_THROWS_EXCEPTION(DatabaseError, query->Open());
        }
        QCOMPARE(probe.boxes.size(), 1);
        QCOMPARE(probe.log.size(), 6);
        for (const QString &line : std::as_const(probe.log))
            QVERIFY2(line.startsWith(QStringLiteral("MySQL ERROR! kode : 2002, ")), qPrintable(line));

        // Marks the box as closed, so the next fatal failure opens a second one.
        probe.db.errorBoxClosed();
        QVERIFY(!probe.db.Connect());
        QCOMPARE(probe.boxes.size(), 2);

        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // The box from the previous failure is closed before the statement, so Open reconnects
        // quietly and no third box appears.
        probe.db.errorBoxClosed();
        query->Open();
        QCOMPARE(query->FieldAsInteger(0), 4);
        QCOMPARE(probe.boxes.size(), 2);
    }

    // The server dies while the statement waits for its answer.
    void serverKilledDuringStatement()
    {
        Probe probe(m_config);
        QVERIFY(probe.db.Connect());
        auto query = probe.db.QueryCreateNew();
        query->setSQL(QStringLiteral("Select sleep(20)"));
        // The kill is scheduled 500 ms after this call, well inside the 20-second sleep, so Open
        // is waiting for an answer when the server dies.
        m_server.signalAfter(SIGKILL, 500);
        try {
            query->Open();
            QFAIL("the statement outlived its server");
        } catch (const DatabaseError &error) {
            // 2013 is the lost-connection error, which is different from the 2002 seen when the
            // connection is refused.
            QCOMPARE(error.code(), 2013);
            QVERIFY(!error.message().isEmpty());
        }
        QVERIFY(!probe.db.isOpen());
        QCOMPARE(probe.boxes.size(), 1);

        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // Both the restart and closing the box are needed before Connect can succeed and report
        // true.
        probe.db.errorBoxClosed();
        QVERIFY(probe.db.Connect());
    }

    // Rows already fetched stay readable when another statement finds the
    // connection dead and closes it.
    void openResultOutlivesLostConnection()
    {
        Probe probe(m_config);
        auto rows = probe.db.QueryCreateNew();
        rows->setSQL(QStringLiteral("Select region_name From station_regions Order By id"));
        // Open connects implicitly; the rows it fetched are read below after the server is gone.
        rows->Open();
        QVERIFY(m_server.kill());

        auto other = probe.db.QueryCreateNew();
        other->setSQL(QStringLiteral("Update station_logs Set duration = 1"));
        // The failed statement marks the shared connection closed, which isOpen then confirms.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, other->ExecSQL());
        QVERIFY(!probe.db.isOpen());

        QStringList names;
        for (; !rows->Eof(); rows->Next())
            names << rows->FieldByNameAsString(QStringLiteral("region_name"));
        // All seven rows remain readable, so the open result does not depend on the connection
        // that was dropped.
        QCOMPARE(names.size(), 7);
        QCOMPARE(names.first(), QStringLiteral("Jakarta"));
        rows->Close();
    }

    // A frozen server holds a statement until it thaws, or until the read
    // time-out gives up on it; connecting to it gives up after the connect
    // time-out.
    void frozenServer()
    {
        Probe probe(m_config);
        // Sets the two time-outs that bound how long a statement and a connect wait on a frozen
        // server.
        probe.db.setTimeouts(2, 3);
        QVERIFY(probe.db.Connect());
        auto query = probe.db.QueryCreateNew();
        query->setSQL(QStringLiteral("Select count(*) From station_types"));

        // The guard resumes the server on every exit from this test, including failed checks, so
        // later tests never find it paused.
        const auto thaw = qScopeGuard([this] { m_server.resume(); });
        QVERIFY(m_server.pause());
        // The continue signal comes after 1000 ms, so the statement only waits and succeeds with
        // no box.
        m_server.signalAfter(SIGCONT, 1000);
        query->Open();
        QCOMPARE(query->FieldAsInteger(0), 4);
        QVERIFY(probe.boxes.isEmpty());

        // Paused with no scheduled resume, so the statement runs until a time-out gives up on it.
        QVERIFY(m_server.pause());
        QElapsedTimer waited;
        waited.start();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, query->Open());
        QVERIFY(!probe.db.isOpen());
        QCOMPARE(probe.boxes.size(), 1);
        QVERIFY(!probe.db.Connect());
        // The elapsed time is only printed, not checked, because time-out timing depends on the
        // host.
        qInfo("statement and connect gave up after %lld ms", waited.elapsed());
        QVERIFY(m_server.resume());

        // After the resume, the same TAppDB connects again and its existing query runs.
        QVERIFY(probe.db.Connect());
        query->Open();
        QCOMPARE(query->FieldAsInteger(0), 4);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAppDB)
#include "tst_appdb.moc"
