#pragma once

#include <QByteArray>
#include <QProcess>

// A private session bus for this process and a monitor that prints every
// notification sent on it. The bus address is set in the environment, so it
// must start before anything in the process asks for the session bus.
class PrivateSessionBus
{
public:
    ~PrivateSessionBus();

    // Starts the bus and its monitor; false when either does not come up.
    bool start();
    // Waits up to 10 s until the monitor has printed `text`.
    bool seen(const QByteArray &text);
    // Everything the monitor printed so far.
    const QByteArray &output() const { return m_seen; }

private:
    qint64 m_busPid = 0;
    QProcess m_monitor;
    QByteArray m_seen;
};
