/*
 * Checks that LoggerNumbers::list joins logger numbers with ", " in the order given, and returns
 * an empty string for none.
 */
#include "app/LoggerNumbers.h"

#include <QtTest>

// Several loggers read the same in every message, alert and log line.
class TestLoggerNumbers : public QObject
{
    Q_OBJECT

private slots:
    void list_data()
    {
        QTest::addColumn<QList<int>>("loggers");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<int>{} << QString();
        QTest::newRow("one") << QList<int>{2} << QStringLiteral("2");
        QTest::newRow("all four") << QList<int>{1, 2, 3, 4} << QStringLiteral("1, 2, 3, 4");
        // Numbers keep their given order and are not sorted.
        QTest::newRow("order kept") << QList<int>{4, 1} << QStringLiteral("4, 1");
    }

    void list()
    {
        QFETCH(QList<int>, loggers);
        QFETCH(QString, text);
        QCOMPARE(LoggerNumbers::list(loggers), text);
    }
};

QTEST_GUILESS_MAIN(TestLoggerNumbers)
#include "tst_loggernumbers.moc"
