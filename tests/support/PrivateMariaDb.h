#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <thread>

// A MariaDB server of the test's own: data folder and socket in a temp
// folder, TCP on a free port of 127.0.0.1, root without password. start()
// loads sql/airvault.sql into database "airvault". The server can be stopped
// and started again on the same folder and port, frozen and thawed; it is
// killed by pid on destruction.
class PrivateMariaDb
{
public:
    static inline const QString DatabaseName = QStringLiteral("airvault");

    PrivateMariaDb();
    ~PrivateMariaDb();

    PrivateMariaDb(const PrivateMariaDb &) = delete;
    PrivateMariaDb &operator=(const PrivateMariaDb &) = delete;

    // The first start creates the data folder and the database; every start
    // waits until the server answers.
    bool start();
    // Orderly shutdown; waits for the server's end.
    bool stop();
    // SIGKILL; waits for the server's end.
    bool kill();
    // SIGSTOP / SIGCONT: a frozen server accepts connections but answers
    // nothing. pause() returns once the whole server is frozen.
    bool pause();
    bool resume();
    // Sends `signal` to the server after `delayMs` from another thread, so a
    // test can end the server while its own thread waits in a statement.
    void signalAfter(int signal, int delayMs);

    // Also notices a server that another thread's signal has ended.
    bool isRunning();
    qint64 pid() const { return m_server.processId(); }
    int port() const { return m_port; }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("sock")); }
    const QString &errorString() const { return m_error; }

    // Drops and re-creates the database from sql/airvault.sql.
    bool reload();
    // Runs statements in the database as root with the command-line client;
    // `output` gets the rows, tab-separated, unescaped, without a header.
    bool execute(const QString &statements, QString *output = nullptr);
    // The single value a statement selects; a null string when it fails.
    QString value(const QString &statement);

    // Section "Connection" of `configFile` pointed at this server.
    void writeConnection(const QString &configFile) const;

private:
    bool install();
    bool launch();
    bool waitUntilAnswering();
    bool client(const QStringList &arguments, const QString &inputFile, QString *output);
    void joinSignaller();
    QString logTail(const QString &name) const;
    static int freePort();

    QTemporaryDir m_dir;
    QProcess m_server;
    std::thread m_signaller;
    int m_port = 0;
    bool m_installed = false;
    QString m_error;
};
