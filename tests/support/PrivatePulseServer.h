#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A PulseAudio server of the test's own in a temp folder, with one capture
// source per line. NullSinks: null sinks "line1".."lineN" described
// "Line_In_1".."Line_In_N" (48 kHz stereo), whose monitors are the sources
// "Monitor of Line_In_N" and carry what feed() plays. Tones: sine sources
// "tone1".."toneN" described "Line In N" (48 kHz) that the server makes
// itself, so no feeder can underrun. While it lives, PULSE_SERVER points the
// test process at it; it and every feeding process are ended by pid on
// destruction.
class PrivatePulseServer
{
public:
    enum class Lines { NullSinks, Tones };

    explicit PrivatePulseServer(int lines, Lines kind = Lines::NullSinks);
    ~PrivatePulseServer();

    PrivatePulseServer(const PrivatePulseServer &) = delete;
    PrivatePulseServer &operator=(const PrivatePulseServer &) = delete;

    // Starts the server and waits until it answers; with tones, also until
    // every tone delivers sound.
    bool start();
    QString errorString() const { return m_error; }
    QString address() const;
    qint64 pid() const { return m_server.processId(); }

    // The capture source of a line (1-based) and, with tones, its pitch.
    QString sourceName(int line) const;
    static int toneFrequency(int line) { return 300 + 200 * line; }

    // SIGKILL for the server: its clients lose it at once.
    bool kill();
    // Starts a killed server again on the same socket with the same lines and
    // returns once it answers, without waiting for sound, so a test can time
    // its clients' return from that moment.
    bool restart();

    // Plays what `program` writes to its standard output (endless 16-bit
    // little-endian stereo at 48 kHz) into line `line` (1-based), and waits
    // until the line's monitor delivers sound.
    bool feed(int line, const QString &program, const QStringList &arguments);
    // Arguments for sox that make a sine on each channel.
    static QStringList sineArguments(double leftHz, double leftAmplitude, double rightHz,
                                     double rightAmplitude);

    // Lets the server itself play a sine into line `line` (a null sink), so
    // its monitor delivers at the latency a client asks, with no feeder to
    // underrun; waits until the monitor delivers sound. Again after loadLine().
    bool playSine(int line, int frequency);

    // Unloads the line's module, so its source vanishes; loadLine() brings it
    // back under the same name and description.
    bool unloadLine(int line);
    bool loadLine(int line);
    bool setDefaultSource(const QString &sourceName);
    // Mutes the line's source, as an operator's mixer would, or lets it sound again.
    bool muteLine(int line, bool muted);
    // Sets the line's source's gain in dB (0: as fed), as a mixer's fader would.
    bool setLineGain(int line, double db);

private:
    QStringList lineModule(int line) const; // module name and arguments
    bool launch();
    bool pactl(const QStringList &arguments, QByteArray *output = nullptr);
    bool waitForSound(const QString &source);
    void prepare(QProcess &process) const; // environment and lifetime of a child
    static void end(QProcess &process);

    const int m_lines;
    const Lines m_kind;
    QTemporaryDir m_dir;
    QProcess m_server;
    std::vector<std::unique_ptr<QProcess>> m_feeders;
    QByteArray m_previousServer;
    bool m_hadServer = false;
    QString m_error;
};
