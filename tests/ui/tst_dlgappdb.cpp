/*
 * Tests the database connection dialog and ApplyConnectionSettings: exactly which Connection keys
 * are written for each kind of change, and what the open connection takes over. Further tests
 * check the dialog's deferred filling and Save, a server search run once per dialog, and a
 * database list drawn from the server and port shown in the dialog rather than the program's own
 * connection. DialogRig supplies the folder, config and database from the config text it is given;
 * a private MariaDB is started only for the last test.
 */
#include "database/ConnectionProbe.h"
#include "database/DatabaseError.h"
#include "database/TAppDB.h"
#include "platform/IniFile.h"
#include "support/BoxAnswerer.h"
#include "support/DialogRig.h"
#include "support/PrivateMariaDb.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgAppDB.h"
#include "ui/TfrmProgress.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

namespace {

const QString Connection = QStringLiteral("Connection");
// The order of the fields in keysOf's result and in the expected "keys" column.
const QStringList WrittenKeys = {QStringLiteral("Server"), QStringLiteral("Database"), QStringLiteral("Port"),
                                 QStringLiteral("Username"), QStringLiteral("Password")};
// A value no rule writes: a key that still holds it was left alone.
const QString Untouched = QStringLiteral("-");

// A key missing from the file shows as "(missing)".
QString keysOf(const QString &configFile)
{
    const IniFile ini(configFile);
    QStringList values;
    for (const QString &key : WrittenKeys)
        values << ini.readString(Connection, key, QStringLiteral("(missing)"));
    return values.join(QLatin1Char('|'));
}

QString connectionOf(const TAppDB &db)
{
    const QSqlDatabase c = db.Connection();
    // Host and port come first here, unlike keysOf, which puts the database second.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(c.hostName())
        .arg(c.port())
        .arg(c.databaseName(), c.userName(), c.password());
}

} // namespace

class TestDlgAppDB : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;

    // The fields are filled after the dialog is shown, so this waits until the server box has
    // text; false if that never happens within qWaitFor's wait.
    static bool shownAndFilled(TdlgAppDB &dialog)
    {
        dialog.show();
        return QTest::qWaitFor([&] { return !child<QComboBox>(dialog, "edServer")->currentText().isEmpty(); });
    }

private slots:
    void applyWritesExactlyTheKeysOfItsRules_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("keys");       // Server|Database|Port|Username|Password in the file
        QTest::addColumn<QString>("connection"); // host|port|database|user|password of the connection

        const QString unchanged = QStringLiteral("db.studio|3306|airvault|root|rahasia");
        // Traced from the rows: when any value differs from the loaded one, ignoring letter case,
        // Server, Database and Port are written and Username is written as typed, empty included;
        // Password is written only when one was typed. The connection takes a user or password
        // only when typed, so "port only" keeps root/rahasia while writing an empty Username.
        QTest::newRow("only password typed") << "db.studio" << 3306 << "airvault" << "root" << "baru"
                                             << "db.studio|airvault|3306|root|baru"
                                             << "db.studio|3306|airvault|root|baru";
        QTest::newRow("user name alone keeps the stored password")
            << "db.studio" << 3306 << "airvault" << "root" << ""
            << "db.studio|airvault|3306|root|-" << unchanged;
        QTest::newRow("nothing typed and nothing changed") << "db.studio" << 3306 << "airvault" << "" << ""
                                                           << "-|-|-|-|-" << unchanged;
        QTest::newRow("letter case only") << "DB.Studio" << 3306 << "AirVault" << "" << ""
                                          << "-|-|-|-|-" << unchanged;
        QTest::newRow("port only") << "db.studio" << 3307 << "airvault" << "" << ""
                                   << "db.studio|airvault|3307||-" << "db.studio|3307|airvault|root|rahasia";
        QTest::newRow("server only") << "10.0.0.5" << 3306 << "airvault" << "" << ""
                                     << "10.0.0.5|airvault|3306||-" << "10.0.0.5|3306|airvault|root|rahasia";
        QTest::newRow("database only") << "db.studio" << 3306 << "arsip" << "" << ""
                                       << "db.studio|arsip|3306||-" << "db.studio|3306|arsip|root|rahasia";
        QTest::newRow("empty values are written as they are") << "" << 0 << "" << "" << ""
                                                              << "||0||-" << "|0||root|rahasia";
    }

    void applyWritesExactlyTheKeysOfItsRules()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, keys);
        QFETCH(QString, connection);

        // The connection is loaded from this text before the file is altered below.
        DialogRig program("[Connection]\nServer=db.studio\nPort=3306\nDatabase=airvault\nUserName=root\n"
                        "Password=rahasia\n");
        QCOMPARE(connectionOf(program.db), QStringLiteral("db.studio|3306|airvault|root|rahasia"));
        // The file now differs from what the connection loaded, so every key
        // that still reads "-" afterwards was not written.
        IniFile ini(program.config.ConfigFile());
        for (const QString &key : WrittenKeys)
            ini.writeString(Connection, key, Untouched);
        const QByteArray before = program.folder.readConfig();

        ConnectionProbe::ApplyConnectionSettings(program.db, {server, port, database, user, password},
                                                 program.config.ConfigFile());

        QCOMPARE(keysOf(program.config.ConfigFile()), keys);
        // When no rule applies, the file stays byte for byte the same, so it was not even
        // rewritten.
        if (keys == QStringLiteral("-|-|-|-|-"))
            QCOMPARE(program.folder.readConfig(), before);
        QCOMPARE(connectionOf(program.db), connection);
        // The loaded settings wait for the next LoadConfig.
        QCOMPARE(program.db.Server(), QStringLiteral("db.studio"));
        QCOMPARE(program.db.Port(), 3306);
    }

    void showsTheConnectionAndSavesWhatWasTyped()
    {
        DialogRig program("[Connection]\nServer=db.studio\nPort=3310\nDatabase=airvault\nUserName=operator\n"
                        "Password=rahasia\n");
        TdlgAppDB dialog(program.db, program.config, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setting Database"));
        QCOMPARE(dialog.size(), QSize(539, 261));
        auto *btnSave = child<QPushButton>(dialog, "btnSave");
        dialog.show();
        // Focus starts on Cancel.
        QCOMPARE(dialog.focusWidget(), child<QPushButton>(dialog, "btnCancel"));
        // Until the deferred filling has run, Save does nothing.
        const QByteArray before = program.folder.readConfig();
        // Clicked before the filling has run: the dialog stays open and the file keeps its bytes.
        btnSave->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(program.folder.readConfig(), before);

        QVERIFY(shownAndFilled(dialog));
        QCOMPARE(child<QComboBox>(dialog, "edServer")->currentText(), QStringLiteral("db.studio"));
        QCOMPARE(child<QSpinBox>(dialog, "edPort")->value(), 3310);
        QCOMPARE(child<QComboBox>(dialog, "edDatabase")->currentText(), QStringLiteral("airvault"));
        QCOMPARE(child<QLineEdit>(dialog, "edUsername")->text(), QStringLiteral("operator"));
        auto *edPassword = child<QLineEdit>(dialog, "edPassword");
        // The stored password is never shown; the box starts empty and masked.
        QVERIFY(edPassword->text().isEmpty());
        QCOMPARE(edPassword->echoMode(), QLineEdit::Password);

        // Only the password is typed, so Save writes all five keys with the new password, as in
        // the "only password typed" row.
        QTest::keyClicks(edPassword, QStringLiteral("baru"));
        btnSave->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(keysOf(program.config.ConfigFile()), QStringLiteral("db.studio|airvault|3310|operator|baru"));
    }

    void serverListIsSearchedOncePerDialog()
    {
        // A port that nobody listens on yet.
        QTcpServer listener;
        // Port 0 lets the system pick a free port, which stays unused once closed.
        QVERIFY(listener.listen(QHostAddress::Any, 0));
        const quint16 port = listener.serverPort();
        listener.close();

        DialogRig program(QStringLiteral("[Connection]\nServer=127.0.0.1\nPort=%1\n").arg(port).toUtf8());
        TdlgAppDB dialog(program.db, program.config, nullptr);
        QVERIFY(shownAndFilled(dialog));
        auto *edServer = child<QComboBox>(dialog, "edServer");

        // Nothing answers: the search has run, so it is not repeated.
        edServer->showPopup();
        edServer->hidePopup();
        QTRY_VERIFY(!dialog.busy());
        QCOMPARE(edServer->count(), 0);
        QVERIFY(!program.config.isProgressShown());
        QVERIFY(dialog.isEnabled());

        int probes = 0;
        // The same port now answers, and every connection to it is counted.
        QVERIFY(listener.listen(QHostAddress::Any, port));
        connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            while (QTcpSocket *s = listener.nextPendingConnection()) {
                ++probes;
                s->deleteLater();
            }
        });
        edServer->showPopup();
        edServer->hidePopup();
        // A second opening in the same dialog makes no new probe within 200 ms.
        QTest::qWait(200);
        QCOMPARE(probes, 0);
        QCOMPARE(edServer->count(), 0);

        // The next dialog searches at its first opening only.
        TdlgAppDB next(program.db, program.config, nullptr);
        QVERIFY(shownAndFilled(next));
        auto *nextServer = child<QComboBox>(next, "edServer");
        for (int opening = 1; opening <= 2; ++opening) {
            nextServer->showPopup();
            nextServer->hidePopup();
            QTRY_VERIFY(!next.busy());
            QTRY_COMPARE(probes, 2);
        }
        QCOMPARE(nextServer->count(), 2);
        QCOMPARE(nextServer->itemText(0), QStringLiteral("127.0.0.1"));
        QCOMPARE(nextServer->itemText(1), QStringLiteral("localhost"));
        QCOMPARE(nextServer->currentText(), QStringLiteral("127.0.0.1"));
        QVERIFY(!program.config.isProgressShown());
        QVERIFY(next.isEnabled());
    }

    void databaseListComesFromTheShownServerAndCancelWritesNothing()
    {
        // Started here, so only this test needs MariaDB.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // An account with a password: the list must use the stored one, as
        // the password box starts empty.
        QVERIFY2(m_server.execute(QStringLiteral("CREATE USER IF NOT EXISTS 'operator'@'%' IDENTIFIED BY 'rahasia'; "
                                                 "GRANT SHOW DATABASES ON *.* TO 'operator'@'%'; "
                                                 "GRANT SELECT ON airvault.* TO 'operator'@'%'")),
                 qPrintable(m_server.errorString()));
        DialogRig program("");
        // The private server's connection is written first, then its user and password are
        // replaced by the operator account.
        m_server.writeConnection(program.config.ConfigFile());
        IniFile(program.config.ConfigFile()).writeString(Connection, QStringLiteral("UserName"), QStringLiteral("operator"));
        IniFile(program.config.ConfigFile()).writeString(Connection, QStringLiteral("Password"), QStringLiteral("rahasia"));
        // Opened now, so it can be shown afterwards to be left alone by the dialog.
        QVERIFY(program.db.Connect());
        const QByteArray before = program.folder.readConfig();

        TdlgAppDB dialog(program.db, program.config, nullptr);
        QVERIFY(shownAndFilled(dialog));
        auto *edDatabase = child<QComboBox>(dialog, "edDatabase");
        auto *edPort = child<QSpinBox>(dialog, "edPort");
        // Opens and closes the popup, waits for the dialog to stop being busy and returns the
        // texts of any message boxes raised meanwhile; if it never stops, a marker is returned so
        // the comparison shows it.
        const auto openList = [edDatabase, &dialog] {
            BoxAnswerer boxes;
            edDatabase->showPopup();
            edDatabase->hidePopup();
            if (!QTest::qWaitFor([&dialog] { return !dialog.busy(); }))
                return QStringList{QStringLiteral("(the list never came)")};
            return boxes.texts;
        };

        // A port without a server: the list stays empty and says why, without a box.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        edPort->setValue(closed.serverPort());
        closed.close();
        QCOMPARE(openList(), QStringList());
        // UnlistedText with an empty argument gives its fixed part, which the tooltip must start
        // with.
        QVERIFY2(edDatabase->toolTip().startsWith(TdlgAppDB::UnlistedText.arg(QString())), qPrintable(edDatabase->toolTip()));
        QCOMPARE(edDatabase->count(), 0);

        // The list uses the port shown in the dialog, not the one of the program's connection.
        edPort->setValue(m_server.port());
        // What the operator typed stays, listed or not.
        edDatabase->setEditText(QStringLiteral("arsip"));
        const QStringList boxes = openList();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
        // The account has SHOW DATABASES, so it sees the same list, in the same order, as the
        // server's own query.
        const QStringList expected = m_server.value(QStringLiteral("SHOW DATABASES")).split(QLatin1Char('\n'));
        QVERIFY(expected.contains(PrivateMariaDb::DatabaseName));
        QStringList listed;
        for (int i = 0; i < edDatabase->count(); ++i)
            listed << edDatabase->itemText(i);
        QCOMPARE(listed, expected);
        QCOMPARE(edDatabase->currentText(), QStringLiteral("arsip"));

        // Listed once: a database made afterwards does not appear.
        QVERIFY(m_server.execute(QStringLiteral("CREATE DATABASE arsip_baru")));
        // The list was fetched once, so the new database stays out; it is dropped afterwards to
        // leave the server as before.
        QVERIFY(openList().isEmpty());
        QCOMPARE(edDatabase->count(), expected.size());
        QVERIFY(m_server.execute(QStringLiteral("DROP DATABASE arsip_baru")));

        child<QPushButton>(dialog, "btnCancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Cancel leaves the file byte for byte as it was.
        QCOMPARE(program.folder.readConfig(), before);
        // The program's own connection was not touched.
        QVERIFY(program.db.isOpen());
        QCOMPARE(program.db.Connection().databaseName(), PrivateMariaDb::DatabaseName);
        QCOMPARE(program.db.Connection().port(), m_server.port());
    }
};

QTEST_MAIN(TestDlgAppDB)
#include "tst_dlgappdb.moc"
