#pragma once

#include "support/PrivateApache.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>

// The web player published as a station has it, for tests over HTTP: a
// private web server; a program folder with config.ini that names logger 1's
// record folder and leaves the others without one; recordings of logger 1 on
// 2026-12-12 with their ledger, from the test; and the aliases and
// loggers.json written by the program's web publisher onto the page and
// clip.cgi of the build tree.
class PublishedPlayer
{
public:
    static constexpr int Logger = 1;
    static inline const QString StationName = QStringLiteral("Radio Uji FM");

    // Fills logger 1's record folder; returns what went wrong, or nothing.
    using Recorder = std::function<QString(const QString &recordFolder)>;
    // tests/web/player_fixture.py: lame-made files of a tone, 13:59:40 to
    // 14:00:20 across the cut, a STOP, and 14:01:00 to 14:01:20.
    static QString fixture(const QString &recordFolder);

    // Starts the server, records, publishes and waits until the player answers.
    bool start(const Recorder &record);

    PrivateApache &apache() { return m_apache; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_apache.port()); }
    QString top() const { return m_dir.path(); }
    QString recordFolder() const { return m_dir.filePath(QStringLiteral("records/logger1")); }
    QString dayFolder() const { return recordFolder() + QStringLiteral("/2026-12-12"); }
    QString programFolder() const { return m_dir.filePath(QStringLiteral("program")); }
    const QString &errorString() const { return m_error; }

    static QString pageFolder() { return QStringLiteral(AIRVAULT_BIN_DIR "/../share/airvault/web"); }

private:
    bool fail(const QString &error);

    PrivateApache m_apache;
    QTemporaryDir m_dir;
    QString m_error;
};
