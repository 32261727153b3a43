#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

class QObject;

// The IPv4 address under which other machines reach this one, for the
// operator to give out with the web paths of the recordings.
class LocalAddress
{
public:
    // The first IPv4 address among `resolved` (what the host name resolves to,
    // in order) that is not a loopback address; when there is none, the first
    // such among `interfaces`; empty when neither holds one. Many hosts files
    // map the host name to 127.0.x.1 only, which no other machine can use.
    static QString choose(const QList<QHostAddress> &resolved, const QList<QHostAddress> &interfaces);

    // The addresses of the network interfaces that are up.
    static QList<QHostAddress> interfaceAddresses();

    // Resolves the host name without blocking and hands the choice to `done`
    // on `context`'s thread; nothing is called once `context` is gone.
    static void lookup(QObject *context, std::function<void(const QString &)> done);
};
