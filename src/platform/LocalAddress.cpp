/*
 * Chooses a non-loopback IPv4 address for this machine. choose() first looks at the addresses the
 * host name resolves to, then at the addresses of interfaces that are up. lookup() resolves the
 * name through QHostInfo without blocking and makes the choice in its callback.
 */
#include "LocalAddress.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace {

QString firstUsable(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &a : addresses) {
        // IPv6 and loopback addresses are skipped, and the first match in list order wins.
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    return QString();
}

} // namespace

QString LocalAddress::choose(const QList<QHostAddress> &resolved, const QList<QHostAddress> &interfaces)
{
    const QString address = firstUsable(resolved);
    return address.isEmpty() ? firstUsable(interfaces) : address;
}

QList<QHostAddress> LocalAddress::interfaceAddresses()
{
    QList<QHostAddress> addresses;
    const auto up = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        // An interface must be both up and running. An interface that is up but has no link is
        // skipped.
        if ((i.flags() & up) != up)
            continue;
        for (const QNetworkAddressEntry &entry : i.addressEntries())
            addresses << entry.ip();
    }
    return addresses;
}

void LocalAddress::lookup(QObject *context, std::function<void(const QString &)> done)
{
    QHostInfo::lookupHost(QHostInfo::localHostName(), context, [done = std::move(done)](const QHostInfo &info) {
        // The interfaces are read when the answer arrives. A failed lookup has no addresses, so
        // the interfaces decide.
        done(choose(info.addresses(), interfaceAddresses()));
    });
}
