/*
 * Checks SQLQuoted and SQLDateTime as exact strings, then sends each quoted text to a private
 * MariaDB server. texts() is a single table used by both quoted and roundTrip. Its expected output
 * doubles every single quote and every backslash and wraps the result in single quotes. roundTrip
 * runs each text twice: once with the server's saved global sql_mode, and once with
 * NO_BACKSLASH_ESCAPES added. Each run inserts the text, reads it back unchanged, confirms
 * station_types is intact, and selects by the text.
 */
#include "database/SqlLiteral.h"
#include "database/TAppDB.h"
#include "database/TFIBDataQuery.h"
#include "support/PrivateMariaDb.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// name is a C string because it becomes the data row's label. quoted is the exact expected result
// of SQLQuoted.
struct Text
{
    const char *name;
    QString text;
    QString quoted;
};

QList<Text> texts()
{
    return {
        {"plain", QStringLiteral("Palembang"), QStringLiteral("'Palembang'")},
        {"empty", QString(), QStringLiteral("''")},
        {"O'Brien", QStringLiteral("O'Brien"), QStringLiteral("'O''Brien'")},
        {"only a quote", QStringLiteral("'"), QStringLiteral("''''")},
        {"backslash", QStringLiteral(R"(2026-12-13\1_090000.mp3)"), QStringLiteral(R"('2026-12-13\\1_090000.mp3')")},
        {"trailing backslash", QStringLiteral(R"(C:\rec\)"), QStringLiteral(R"('C:\\rec\\')")},
        {"backslash before quote", QStringLiteral(R"(a\'b)"), QStringLiteral(R"('a\\''b')")},
        {"escape-like pairs", QStringLiteral(R"(\n\0\%\_)"), QStringLiteral(R"('\\n\\0\\%\\_')")},
        {"statement inside", QStringLiteral(R"(x\'); Drop Table station_types; --)"),
         QStringLiteral(R"('x\\''); Drop Table station_types; --')")},
        {"not ASCII", QStringLiteral("Radio Suara S\u00e9latan \u266b"), QStringLiteral("'Radio Suara S\u00e9latan \u266b'")},
    };
}

} // namespace

class TestSqlLiteral : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;
    QTemporaryDir m_dir;
    QString m_config;
    QString m_sqlMode;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("config.ini"));
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_server.writeConnection(m_config);
        // The mode saved here is what the guard in roundTrip restores. The null check shows the
        // query was answered; an empty mode is still a valid answer.
        m_sqlMode = m_server.value(QStringLiteral("SELECT @@GLOBAL.sql_mode"));
        QVERIFY(!m_sqlMode.isNull());
    }

    void quoted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        for (const Text &t : texts())
            QTest::newRow(t.name) << t.text << t.quoted;
    }

    void quoted()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(SQLQuoted(text), quoted);
    }

    void dateTime_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("literal");
        // Fields are not zero-padded, e.g. '2016-1-1 0:0:0'.
        QTest::newRow("midnight new year") << QDateTime(QDate(2016, 1, 1), QTime(0, 0)) << "'2016-1-1 0:0:0'";
        // The 250 milliseconds do not appear in the literal.
        QTest::newRow("fraction dropped") << QDateTime(QDate(2015, 3, 7), QTime(9, 5, 3, 250)) << "'2015-3-7 9:5:3'";
        QTest::newRow("two digits everywhere") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999))
                                               << "'2026-12-31 23:59:59'";
        // A UTC value is written with its own fields and no conversion.
        QTest::newRow("given as UTC stays as given") << QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC)
                                                     << "'2026-6-1 10:0:0'";
    }

    void dateTime()
    {
        QFETCH(QDateTime, value);
        QFETCH(QString, literal);
        QCOMPARE(SQLDateTime(value), literal);
    }

    // The text reaches the server unchanged and nothing escapes its quotes,
    // also on a server whose default mode takes backslashes literally.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("literalBackslashes");
        for (const bool literalBackslashes : {false, true}) {
            for (const Text &t : texts())
                QTest::addRow("%s%s", t.name, literalBackslashes ? " (backslashes literal)" : "")
                    << t.text << literalBackslashes;
        }
    }

    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(bool, literalBackslashes);

        // A new connection takes the server's mode.
        if (literalBackslashes)
            QVERIFY(m_server.execute(QStringLiteral("SET GLOBAL sql_mode = '%1,NO_BACKSLASH_ESCAPES'").arg(m_sqlMode)));
        // The guard is built after the optional SET, and it restores the saved mode on every exit,
        // including a failed QVERIFY below.
        const auto restoreMode =
            qScopeGuard([this] { m_server.execute(QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(m_sqlMode)); });

        TAppDB db;
        db.setConfigFile(m_config);
        QVERIFY(db.Connect());
        auto query = db.QueryCreateNew();
        query->setSQL(QStringLiteral("Insert Into station_regions (id, region_name) Values (100, %1)").arg(SQLQuoted(text)));
        // ExecSQL returns the affected row count, which is one for one insert.
        QCOMPARE(query->ExecSQL(), 1);
        // The fixed id 100 is deleted on every exit, so the next data row can insert it again.
        const auto removeRow =
            qScopeGuard([this] { m_server.execute(QStringLiteral("DELETE FROM station_regions WHERE id = 100")); });

        QCOMPARE(m_server.value(QStringLiteral("SELECT region_name FROM station_regions WHERE id = 100")), text);
        // Four rows show that no text ran as a statement of its own.
        QCOMPARE(m_server.value(QStringLiteral("SELECT count(*) FROM station_types")), QStringLiteral("4"));

        // This comparison happens on the server, so the text must match exactly under both modes.
        query->setSQL(QStringLiteral("Select id From station_regions Where region_name = %1").arg(SQLQuoted(text)));
        query->Open();
        QCOMPARE(query->FieldAsInteger(0), 100);
        // Eof after one Next means exactly one row matched.
        query->Next();
        QVERIFY(query->Eof());
    }
};

QTEST_GUILESS_MAIN(TestSqlLiteral)
#include "tst_sqlliteral.moc"
