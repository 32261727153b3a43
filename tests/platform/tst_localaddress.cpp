/*
 * Checks LocalAddress: choose picks the first IPv4 non-loopback address, taking the host name's
 * resolved addresses first and the interface addresses only when none of those qualify, and
 * returns an empty string when neither list has one; lookup answers asynchronously through a
 * callback with this machine's address.
 */
#include "platform/LocalAddress.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QtTest>

namespace {

// Turns each text into a QHostAddress, keeping the order, since choose depends on it.
QList<QHostAddress> addresses(const QStringList &texts)
{
    QList<QHostAddress> out;
    for (const QString &t : texts)
        out << QHostAddress(t);
    return out;
}

} // namespace

class TestLocalAddress : public QObject
{
    Q_OBJECT

private slots:
    void choosesTheFirstAddressOthersCanReach_data()
    {
        QTest::addColumn<QStringList>("resolved");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("first of several adapters")
            << QStringList{"192.168.1.20", "10.0.0.7"} << QStringList{"10.0.0.7", "192.168.1.20"} << "192.168.1.20";
        QTest::newRow("loopback and IPv6 are passed over")
            << QStringList{"127.0.1.1", "fe80::1", "2001:db8::5", "172.16.4.2"} << QStringList{"10.0.0.7"}
            << "172.16.4.2";
        QTest::newRow("name maps to loopback only: the interfaces answer")
            << QStringList{"127.0.1.1"} << QStringList{"127.0.0.1", "::1", "192.0.2.2", "198.51.100.9"} << "192.0.2.2";
        QTest::newRow("name does not resolve") << QStringList{} << QStringList{"198.51.100.9"} << "198.51.100.9";
        QTest::newRow("no network at all") << QStringList{} << QStringList{"127.0.0.1", "::1"} << "";
    }

    void choosesTheFirstAddressOthersCanReach()
    {
        QFETCH(QStringList, resolved);
        QFETCH(QStringList, interfaces);
        QFETCH(QString, chosen);
        QCOMPARE(LocalAddress::choose(addresses(resolved), addresses(interfaces)), chosen);
    }

    void lookupAnswersWithThisMachinesAddress()
    {
        QObject context;
        bool answered = false;
        QString address;
        LocalAddress::lookup(&context, [&](const QString &a) {
            answered = true;
            address = a;
        });
        // QTRY_VERIFY spins the event loop until the callback has run or the timeout passes.
        QTRY_VERIFY(answered);
        // Empty only on a machine that no other can reach.
        const QList<QHostAddress> own = QNetworkInterface::allAddresses();
        const bool reachable = std::any_of(own.begin(), own.end(), [](const QHostAddress &a) {
            return a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback();
        });
        QCOMPARE(!address.isEmpty(), reachable);
        if (!address.isEmpty()) {
            const QHostAddress parsed(address);
            QCOMPARE(parsed.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!parsed.isLoopback());
            QVERIFY(LocalAddress::interfaceAddresses().contains(parsed)); // one of this machine's own
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalAddress)
#include "tst_localaddress.moc"
