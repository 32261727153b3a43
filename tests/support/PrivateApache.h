#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An Apache 2.4 of the test's own: configuration, logs and pid file in a temp
// folder, listening on a free port of 127.0.0.1, taking its aliases from
// <tmp>/alias/*.conf, running CGI programs where an alias allows. Started in the foreground as the test's child, reloaded
// with its graceful command, stopped with its stop command and killed by pid
// on destruction. Its children run as www-data.
class PrivateApache
{
public:
    struct Response
    {
        int status = 0; // 0 when the server did not answer
        QByteArray headers; // the header lines, CR LF separated
        QByteArray body;
    };

    PrivateApache();
    ~PrivateApache();

    PrivateApache(const PrivateApache &) = delete;
    PrivateApache &operator=(const PrivateApache &) = delete;

    // Writes the configuration, starts the server and waits until it answers.
    bool start();
    // Waits until the server and all its children have ended.
    bool stop();

    int port() const { return m_port; }
    QString aliasFolder() const { return m_dir.filePath(QStringLiteral("alias")); }
    QString configFile() const { return m_dir.filePath(QStringLiteral("httpd.conf")); }
    // The command line that makes the running server re-read its configuration.
    QString gracefulCommand() const;
    const QString &errorString() const { return m_error; }
    QString errorLog() const;

    // One HTTP/1.0 GET of `path` (already URL-encoded), with basic
    // authentication when `credentials` ("user:password") are given.
    Response get(const QByteArray &path, const QByteArray &credentials = {}) const;

    // Lets the server's children reach `folder`: it and every folder above it
    // up to `top` get o+rx; those above `top` must already allow passing.
    static bool openToServer(const QString &folder, const QString &top);

private:
    bool writeConfig();
    bool apachectl(const QString &action);
    static int freePort();

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    QString m_error;
};
