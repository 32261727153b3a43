#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// PipeWire with its PulseAudio server (pipewire-pulse) and session manager
// (wireplumber, on a session bus of its own), all in a temp folder, as a
// current desktop runs them. One capture source "tone1", described "Line In 1"
// (48 kHz stereo), is a sine of toneFrequency() that PipeWire makes itself, so
// no feeding client can underrun. While it lives, PULSE_SERVER points the test
// process at its PulseAudio socket; every process is ended by pid on
// destruction.
class PrivatePipeWireServer
{
public:
    PrivatePipeWireServer();
    ~PrivatePipeWireServer();

    PrivatePipeWireServer(const PrivatePipeWireServer &) = delete;
    PrivatePipeWireServer &operator=(const PrivatePipeWireServer &) = delete;

    // Starts every part, then waits until the PulseAudio server answers as
    // PipeWire's and its tone delivers sound.
    bool start();
    QString errorString() const { return m_error; }

    static QString sourceName() { return QStringLiteral("tone1"); }
    static QString sourceDescription() { return QStringLiteral("Line In 1"); }
    // The audio test source's own pitch.
    static constexpr double toneFrequency() { return 440.0; }

private:
    bool writeConfig();
    bool launch(const QString &program, const QStringList &arguments, const QString &log);
    bool waitFor(const std::function<bool()> &ready, const QString &what);
    bool pactlInfo(QByteArray *output = nullptr);
    bool soundArrives();
    void prepare(QProcess &process) const;

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes; // in start order
    QByteArray m_previousServer;
    bool m_hadServer = false;
    QString m_error;
};
