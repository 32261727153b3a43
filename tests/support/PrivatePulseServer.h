#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A PulseAudio server of the test's own in a temp folder, with null sinks
// "line1".."lineN" described "Line_In_1".."Line_In_N" (48 kHz stereo). Their
// monitors are the capture sources "Monitor of Line_In_N". While it lives,
// PULSE_SERVER points the test process at it; it and every feeding process
// are ended by pid on destruction.
class PrivatePulseServer
{
public:
    explicit PrivatePulseServer(int lines);
    ~PrivatePulseServer();

    PrivatePulseServer(const PrivatePulseServer &) = delete;
    PrivatePulseServer &operator=(const PrivatePulseServer &) = delete;

    // Starts the server and waits until it answers.
    bool start();
    QString errorString() const { return m_error; }
    QString address() const;
    qint64 pid() const { return m_server.processId(); }

    // Plays what `program` writes to its standard output (endless 16-bit
    // little-endian stereo at 48 kHz) into line `line` (1-based), and waits
    // until the line's monitor delivers sound.
    bool feed(int line, const QString &program, const QStringList &arguments);
    // Arguments for sox that make a sine on each channel.
    static QStringList sineArguments(double leftHz, double leftAmplitude, double rightHz,
                                     double rightAmplitude);

    // Unloads the line's null sink, so its monitor vanishes.
    bool unloadLine(int line);
    bool setDefaultSource(const QString &sourceName);

private:
    bool pactl(const QStringList &arguments, QByteArray *output = nullptr);
    bool waitForMonitor(int line);
    void prepare(QProcess &process) const; // environment and lifetime of a child
    static void end(QProcess &process);

    const int m_lines;
    QTemporaryDir m_dir;
    QProcess m_server;
    std::vector<std::unique_ptr<QProcess>> m_feeders;
    QByteArray m_previousServer;
    bool m_hadServer = false;
    QString m_error;
};
