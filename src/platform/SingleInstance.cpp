/*
 * Lets the first process for a user and settings folder own a local socket, and makes any later
 * one ask it to come forward. tryRun probes the socket and sends a raise line when someone
 * answers; otherwise it listens and emits activationRequested for each client that sends that
 * line.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {
const QByteArray RaiseRequest = "raise\n";
}

SingleInstance::SingleInstance(const QString &settingsFolder, QObject *parent)
    : QObject(parent)
    , m_name(serverName(settingsFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &settingsFolder)
{
    const QByteArray path = QFileInfo(settingsFolder).canonicalFilePath().toUtf8();
    // The name joins the user id with the first 12 hex characters of the SHA-1 of the canonical
    // folder path; user 1000 gives airvault-1000- followed by those 12 characters.
    const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("airvault-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::tryRun()
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(1000)) {
        probe.write(RaiseRequest);
        probe.waitForBytesWritten(1000);
        probe.disconnectFromServer();
        return false;
    }

    // Nobody answered: a socket file left by a crashed instance is stale.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    // UserAccessOption lets only the same user connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        return true; // run anyway: one more instance beats no logger at all
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Takes every pending connection at once; each client deletes itself once it disconnects.
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("raise"))
                    emit activationRequested();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return true;
}
