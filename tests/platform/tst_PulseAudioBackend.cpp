/*
 * Runs PulseAudioBackend against a private sound server whose six 48 kHz stereo lines play known
 * signals, and checks device listing, error codes, levels, the recorded format, encoder
 * hand-overs, encoder deaths, slow encoders, stopping and freeing, and a vanished source. One
 * server and one temporary folder are set up in initTestCase and shared by all tests, while each
 * test builds its own backend and calls capture() to open a line's monitor and wait for sound.
 * Encoders are passthrough_encoder processes writing raw PCM into the folder, which the tests read
 * back and measure with AudioProbe for length, pitch and ramp continuity. Qt Test runs the slots
 * in declaration order, and vanishedSourceIsReported unloads a line, so it must stay last.
 */
#include "platform/PulseAudioBackend.h"
#include "support/AudioProbe.h"
#include "support/PrivatePulseServer.h"
#include "support/StdinPipe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <cerrno>
#include <mutex>
#include <optional>

namespace {

// The private server's lines, 48 kHz stereo each.
enum Line {
    Sine500 = 1,        // 500 Hz at half scale on both channels
    Split500And750 = 2, // left 500 Hz at 0.1, right 750 Hz at 0.8
    Ramp = 3,           // left counts up one per frame, right is its complement
    FullSquare = 4,     // square at full scale, down to -32768
    Quiet1000 = 5,      // 1 kHz at 0.02 on both channels
    Doomed = 6,         // 440 Hz; its sink is unloaded by the last test
    // Equal to the highest line because lines count from 1; the backend's device index is line -
    // 1, so valid indices run from 0 to LineCount - 1, and LineCount itself is one past the end.
    LineCount = 6
};

// Wraps a path in double quotes without escaping anything inside it; every path here holds a
// blank, from m_dir's name, so each command line needs this.
QString quoted(const QString &path)
{
    return u'"' + path + u'"';
}

// Options go before the quoted output, as in passthrough(out, "-r") giving passthrough_encoder -r
// "<out>"; with no options the line keeps a double blank.
QString passthrough(const QString &output, const QString &options = QString())
{
    return QStringLiteral("passthrough_encoder %1 %2").arg(options, quoted(output));
}

// An unopenable or missing file gives an empty array, so a file that was never written measures as
// zero seconds instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes divided by bytes per second of 16-bit samples: 384000 bytes of 48000 Hz stereo is 384000 /
// (2 * 2 * 48000) = 2 s.
double secondsOf(const QByteArray &pcm, int rate, int channels)
{
    return double(pcm.size()) / (2.0 * channels * rate);
}

// Gives 0 while the pid file is missing, empty or not yet a number, since toInt fails to 0; tests
// poll for a value above 0 to know the encoder has started.
pid_t pidIn(const QString &pidFile)
{
    return pid_t(readAll(pidFile).trimmed().toInt());
}

// Records the notify calls, which come from writer threads.
struct NotifyLog
{
    std::mutex mutex;
    QList<QPair<AudioBackend::Handle, int>> calls;

    // The lambda keeps a pointer to this log, so the log must outlive the backend that calls it;
    // the tests declare it before the block holding the backend, which is destroyed first.
    AudioBackend::EncodeNotify callback()
    {
        return [this](AudioBackend::Handle encoder, int status) {
            const std::lock_guard lock(mutex);
            calls.append({encoder, status});
        };
    }
    // Returns a copy taken under the lock, so comparisons never see a list that a writer thread is
    // appending to.
    QList<QPair<AudioBackend::Handle, int>> snapshot()
    {
        const std::lock_guard lock(mutex);
        return calls;
    }
};

} // namespace

class tst_PulseAudioBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void listsSourcesInServerOrder_data();
    void listsSourcesInServerOrder();
    void deviceCallsAnswerErrors();
    void unreachableServer();
    void unusableFormat_data();
    void unusableFormat();
    void levelsFollowTheSignal_data();
    void levelsFollowTheSignal();
    void recordsTheRequestedFormat_data();
    void recordsTheRequestedFormat();
    void handOver_data();
    void handOver();
    void missingEncoderProgram_data();
    void missingEncoderProgram();
    void encoderDeathIsReported_data();
    void encoderDeathIsReported();
    void slowEncoderIsBuffered();
    void channelStopFinishesAutoFreeEncoders();
    void freeingFinishesFiles_data();
    void freeingFinishesFiles();
    void stopsDoNotWaitForEncoders_data();
    void stopsDoNotWaitForEncoders();
    void continuesWhereADeadEncoderWasFed();
    void vanishedSourceIsReported(); // unloads a line: keep it last

private:
    // Initialises the line's monitor on `backend` and starts capturing it; 0
    // unless the capture delivers sound.
    AudioBackend::Handle capture(PulseAudioBackend &backend, int line, int rate, int channels);
    // Every file of the tests lies in the temporary folder, whose name contains a blank.
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Optional so the server is built in initTestCase, where its start can fail through QVERIFY
    // with the server's error text.
    std::optional<PrivatePulseServer> m_server;
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/audio test XXXXXX")}; // a blank to quote
};

void tst_PulseAudioBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // One line per Line value, so the server has exactly LineCount sinks and monitors.
    m_server.emplace(LineCount);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    const QString sox = QStringLiteral("sox");
    // A helper program next to the test binary; it plays the exact sample patterns (ramp, square)
    // that sox sines cannot give.
    const QString pattern = QCoreApplication::applicationDirPath() + QStringLiteral("/pcm_pattern");
    // The sine arguments follow the Line comments in the order left pitch, left amplitude, right
    // pitch, right amplitude.
    QVERIFY2(m_server->feed(Sine500, sox, PrivatePulseServer::sineArguments(500, 0.5, 500, 0.5)),
             qPrintable(m_server->errorString()));
    QVERIFY2(m_server->feed(Split500And750, sox, PrivatePulseServer::sineArguments(500, 0.1, 750, 0.8)),
             qPrintable(m_server->errorString()));
    QVERIFY2(m_server->feed(Ramp, pattern, {QStringLiteral("ramp")}), qPrintable(m_server->errorString()));
    QVERIFY2(m_server->feed(FullSquare, pattern, {QStringLiteral("square")}), qPrintable(m_server->errorString()));
    QVERIFY2(m_server->feed(Quiet1000, sox, PrivatePulseServer::sineArguments(1000, 0.02, 1000, 0.02)),
             qPrintable(m_server->errorString()));
    QVERIFY2(m_server->feed(Doomed, sox, PrivatePulseServer::sineArguments(440, 0.3, 440, 0.3)),
             qPrintable(m_server->errorString()));
}

// Ends the server at a set point; left to the destructor, m_dir, declared after m_server, would be
// removed before the server stops.
void tst_PulseAudioBackend::cleanupTestCase()
{
    m_server.reset();
}

AudioBackend::Handle tst_PulseAudioBackend::capture(PulseAudioBackend &backend, int line, int rate, int channels)
{
    // AudioErrorAlready is accepted so a device this backend has already initialised can be
    // captured again; any other failure leaves the error code for the caller to check.
    if (!backend.recordInit(line - 1) && backend.errorGetCode() != AudioErrorAlready)
        return 0;
    // Makes this line's device the current one, which recordStart uses; a backend holding several
    // initialised devices switches between them here.
    if (!backend.recordSetDevice(line - 1))
        return 0;
    // An unusable rate or channel count yields 0 here, the wait is skipped and the caller sees
    // recordStart's error code.
    const AudioBackend::Handle channel = backend.recordStart(rate, channels);
    // A new capture of a null sink's monitor gets its first sound only after
    // a moment; the tests' clocks start once it flows.
    if (channel && !QTest::qWaitFor([&] { return backend.channelGetLevel(channel) != 0; }, 5000))
        return 0;
    return channel;
}

void tst_PulseAudioBackend::listsSourcesInServerOrder_data()
{
    QTest::addColumn<int>("defaultLine");
    QTest::newRow("default Line_In_2") << 2;
    QTest::newRow("default Line_In_5") << 5;
}

void tst_PulseAudioBackend::listsSourcesInServerOrder()
{
    QFETCH(int, defaultLine);
    // Two rows with different defaults show that isDefault follows the server's default and not a
    // fixed position in the list.
    QVERIFY2(m_server->setDefaultSource(QStringLiteral("line%1.monitor").arg(defaultLine)),
             qPrintable(m_server->errorString()));

    PulseAudioBackend backend;
    const QList<AudioDeviceInfo> devices = backend.recordDevices();
    QCOMPARE(backend.errorGetCode(), int(AudioOk));
    // The list holds the monitors of the lines only, in the server's order, so device i is line i
    // + 1.
    QCOMPARE(devices.size(), int(LineCount));
    for (int i = 0; i < devices.size(); ++i) {
        QCOMPARE(devices[i].name, QStringLiteral("Monitor of Line_In_%1").arg(i + 1));
        QCOMPARE(devices[i].isDefault, i + 1 == defaultLine);
    }

    // A monitor has no ports, so no inputs.
    QVERIFY(backend.recordInit(defaultLine - 1));
    QVERIFY(backend.recordInputs().isEmpty());
    QCOMPARE(backend.errorGetCode(), int(AudioOk));
    QCOMPARE(backend.version() >> 16, 0x0204u);
}

// Every call on an uninitialised backend answers AudioErrorInit, bad indices AudioErrorDevice and
// unknown or freed handles AudioErrorHandle.
void tst_PulseAudioBackend::deviceCallsAnswerErrors()
{
    PulseAudioBackend backend;
    QCOMPARE(backend.recordStart(48000, 2), 0u);
    QCOMPARE(backend.errorGetCode(), int(AudioErrorInit));
    QVERIFY(!backend.recordSetDevice(0));
    QCOMPARE(backend.errorGetCode(), int(AudioErrorInit));
    QVERIFY(backend.recordInputs().isEmpty());
    QCOMPARE(backend.errorGetCode(), int(AudioErrorInit));
    QVERIFY(!backend.recordFree());
    QCOMPARE(backend.errorGetCode(), int(AudioErrorInit));

    // LineCount is one past the last valid index, the first out-of-range value above; -1 checks
    // the other end.
    QVERIFY(!backend.recordInit(LineCount));
    QCOMPARE(backend.errorGetCode(), int(AudioErrorDevice));
    QVERIFY(!backend.recordInit(-1));
    QCOMPARE(backend.errorGetCode(), int(AudioErrorDevice));

    QVERIFY(backend.recordInit(0));
    QCOMPARE(backend.errorGetCode(), int(AudioOk));
    // A second init of the same device fails with AudioErrorAlready and leaves it usable, as the
    // recordStart on it further on shows.
    QVERIFY(!backend.recordInit(0));
    QCOMPARE(backend.errorGetCode(), int(AudioErrorAlready));
    QVERIFY(backend.recordInit(1));
    QVERIFY(backend.recordSetDevice(0));

    const AudioBackend::Handle channel = backend.recordStart(48000, 2);
    QVERIFY(channel != 0);
    // Frees only the current device, device 0, and ends its channel; device 1 stays initialised.
    QVERIFY(backend.recordFree()); // device 0 and its channel
    QVERIFY(!backend.channelIsActive(channel));
    QCOMPARE(backend.errorGetCode(), int(AudioErrorHandle));
    // Freeing cleared the current device, so a start fails until a device is set again.
    QCOMPARE(backend.recordStart(48000, 2), 0u); // no current device any more
    QCOMPARE(backend.errorGetCode(), int(AudioErrorInit));
    // Device 1 survived recordFree, so it can still be selected, while device 0 now needs a new
    // recordInit.
    QVERIFY(backend.recordSetDevice(1));
    QVERIFY(!backend.recordSetDevice(0));
    QCOMPARE(backend.errorGetCode(), int(AudioErrorInit));

    // The channel's handle died with recordFree, so neither a stop nor a new encoder on it is
    // accepted.
    QVERIFY(!backend.channelStop(channel));
    QCOMPARE(backend.errorGetCode(), int(AudioErrorHandle));
    QCOMPARE(backend.encodeStart(channel, passthrough(file("x.raw")), 0), 0u);
    QCOMPARE(backend.errorGetCode(), int(AudioErrorHandle));
    QVERIFY(!backend.encodeStop(4711));
    QCOMPARE(backend.errorGetCode(), int(AudioErrorHandle));
}

void tst_PulseAudioBackend::unreachableServer()
{
    const QByteArray address = qgetenv("PULSE_SERVER");
    // Points the backend at a socket that does not exist inside the temporary folder.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(file("no-server-here")));
    PulseAudioBackend backend;
    const QList<AudioDeviceInfo> devices = backend.recordDevices();
    const int listError = backend.errorGetCode();
    const bool initialised = backend.recordInit(0);
    const int initError = backend.errorGetCode();
    // Restored before any check, so a failed check cannot leave later tests pointed at the missing
    // server.
    qputenv("PULSE_SERVER", address);

    QVERIFY(devices.isEmpty());
    QCOMPARE(listError, int(AudioErrorServer));
    QVERIFY(!initialised);
    QCOMPARE(initError, int(AudioErrorServer));
}

void tst_PulseAudioBackend::unusableFormat_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("no rate") << 0 << 2;
    QTest::newRow("negative rate") << -44100 << 2;
    QTest::newRow("absurd rate") << 100000000 << 2;
    QTest::newRow("no channels") << 48000 << 0;
    QTest::newRow("33 channels") << 48000 << 33;
}

void tst_PulseAudioBackend::unusableFormat()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    PulseAudioBackend backend;
    // capture() returns 0 because recordStart refuses the format, and the qWaitFor for sound is
    // never reached.
    QCOMPARE(capture(backend, Sine500, rate, channels), 0u);
    QCOMPARE(backend.errorGetCode(), int(AudioErrorFormat));
    // The device stays usable.
    QVERIFY(backend.recordStart(48000, 2) != 0);
}

void tst_PulseAudioBackend::levelsFollowTheSignal_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("tolerance");

    // Expected peaks are amplitude times 32768: 0.02 gives 655, 0.5 gives 16384, 0.1 gives 3277
    // and 0.8 gives 26214; a mono capture reports its single peak in both halves.
    QTest::newRow("quiet, mono") << int(Quiet1000) << 1 << 655 << 655 << 70;
    QTest::newRow("loud, mono") << int(Sine500) << 1 << 16384 << 16384 << 800;
    QTest::newRow("stereo, left quiet, right loud") << int(Split500And750) << 2 << 3277 << 26214 << 800;
    // The square reaches -32768, whose magnitude 32768 still fits the unsigned 16-bit half, so the
    // match must be exact with tolerance 0.
    QTest::newRow("-32768 reads as 32768") << int(FullSquare) << 2 << 32768 << 32768 << 0;
}

void tst_PulseAudioBackend::levelsFollowTheSignal()
{
    QFETCH(int, line);
    QFETCH(int, channels);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, tolerance);

    PulseAudioBackend backend;
    const AudioBackend::Handle channel = capture(backend, line, 48000, channels);
    QVERIFY2(channel != 0, qPrintable(QString::number(backend.errorGetCode())));
    QVERIFY(backend.channelIsActive(channel));
    std::uint32_t level = 0;
    const auto near = [&] {
        level = backend.channelGetLevel(channel);
        // The level packs the left peak in the low 16 bits and the right peak in the high 16 bits.
        return std::abs(int(level & 0xffff) - left) <= tolerance
               && std::abs(int(level >> 16) - right) <= tolerance;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(near(), qPrintable(QStringLiteral("left %1 right %2").arg(level & 0xffff).arg(level >> 16)),
                              5000);
    // It is the latest block's peak, not a maximum held since the start.
    QTest::qWait(500);
    // Passes only if the peak of the recent signal matches again half a second later, rather than
    // any value that was once reached.
    QVERIFY(near());
}

void tst_PulseAudioBackend::recordsTheRequestedFormat_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("line");
    QTest::addColumn<QList<double>>("pitches"); // per channel

    const QList<double> split{500, 750};
    const QList<double> mono{500};
    QTest::newRow("48000 stereo") << 48000 << 2 << false << int(Split500And750) << split;
    QTest::newRow("44100 stereo") << 44100 << 2 << false << int(Split500And750) << split;
    QTest::newRow("48000 mono") << 48000 << 1 << false << int(Sine500) << mono;
    QTest::newRow("44100 mono") << 44100 << 1 << false << int(Sine500) << mono;
    QTest::newRow("48000 stereo big-endian") << 48000 << 2 << true << int(Split500And750) << split;
    QTest::newRow("44100 mono big-endian") << 44100 << 1 << true << int(Sine500) << mono;
}

void tst_PulseAudioBackend::recordsTheRequestedFormat()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(bool, bigEndian);
    QFETCH(int, line);
    QFETCH(QList<double>, pitches);

    // The data tag goes into the name, so each row writes its own file, and the tag's blanks are
    // one more path to quote.
    const QString output = file(QStringLiteral("take %1.raw").arg(QTest::currentDataTag()));
    qint64 elapsedMs = 0;
    {
        PulseAudioBackend backend;
        const AudioBackend::Handle channel = capture(backend, line, rate, channels);
        QVERIFY(channel != 0);
        // EncodeBigEndian makes the encoder's input big-endian; the check below swaps it back
        // before any measurement.
        const std::uint32_t flags = EncodeNoHead | EncodeAutoFree | (bigEndian ? std::uint32_t(EncodeBigEndian) : 0u);
        // Options before the file name, as a real encoder's command line has them.
        const AudioBackend::Handle encoder =
            backend.encodeStart(channel, passthrough(output, QStringLiteral("-r -s 48 --bitwidth 16")), flags);
        QVERIFY2(encoder != 0, qPrintable(QString::number(backend.errorGetCode())));
        QElapsedTimer timer;
        timer.start();
        // Two seconds at 48000 Hz stereo should give about 384000 bytes, which the duration check
        // compares with the measured time.
        QTest::qSleep(2000);
        QVERIFY(backend.encodeIsActive(encoder));
        QVERIFY(backend.encodeStop(encoder));
        // Taken right after the stop, so the file's length should match the time from encodeStart
        // to encodeStop within 0.3 s.
        elapsedMs = timer.elapsed();
        QVERIFY(!backend.encodeIsActive(encoder));
    } // the backend waits for the file to be finished

    QByteArray pcm = readAll(output);
    if (bigEndian)
        qFromBigEndian<qint16>(pcm.constData(), pcm.size() / 2, pcm.data());
    const double seconds = secondsOf(pcm, rate, channels);
    QVERIFY2(std::abs(seconds - elapsedMs / 1000.0) <= 0.3,
             qPrintable(QStringLiteral("%1 s recorded in %2 ms").arg(seconds).arg(elapsedMs)));
    for (int c = 0; c < channels; ++c) {
        const double pitch = AudioProbe::toneFrequency(AudioProbe::channelOfRaw(pcm, channels, c), rate);
        // Each channel's pitch must be within 2 % of the line's tone, which would fail if the rate
        // or the channel order were wrong: 750 Hz allows 735 to 765.
        QVERIFY2(std::abs(pitch - pitches[c]) <= 0.02 * pitches[c],
                 qPrintable(QStringLiteral("channel %1: %2 Hz").arg(c).arg(pitch)));
    }
}

void tst_PulseAudioBackend::handOver_data()
{
    QTest::addColumn<std::uint32_t>("flags");
    QTest::addColumn<double>("minGap"); // seconds of signal missing at the join
    QTest::addColumn<double>("maxGap");

    // Both ranges are in seconds; 0.0 to 0.0 demands that the second file start with the frame
    // right after the first file's last one.
    QTest::newRow("continue: gapless") << std::uint32_t(EncodeContinue) << 0.0 << 0.0;
    // The control: without the flag the pause before the start is missing.
    QTest::newRow("fresh start: the pause is lost") << std::uint32_t(0) << 0.2 << 0.6;
}

void tst_PulseAudioBackend::handOver()
{
    QFETCH(std::uint32_t, flags);
    QFETCH(double, minGap);
    QFETCH(double, maxGap);

    const QString first = file(QStringLiteral("first.raw"));
    const QString second = file(QStringLiteral("second.raw"));
    {
        PulseAudioBackend backend;
        // The ramp numbers every frame, so any lost, repeated or torn frame shows in the joined
        // files.
        const AudioBackend::Handle channel = capture(backend, Ramp, 48000, 2);
        QVERIFY(channel != 0);
        const AudioBackend::Handle a = backend.encodeStart(channel, passthrough(first), EncodeNoHead);
        QVERIFY(a != 0);
        QTest::qSleep(1000);
        QVERIFY(backend.encodeStop(a));
        // A 300 ms pause between the encoders; the fresh-start row expects to lose that much at
        // the join, hence its 0.2 to 0.6 s range.
        QTest::qSleep(300); // a slow start of the next encoder
        const AudioBackend::Handle b = backend.encodeStart(channel, passthrough(second), EncodeNoHead | flags);
        QVERIFY(b != 0);
        QTest::qSleep(1000);
        QVERIFY(backend.encodeStop(b));
    }

    // The two files joined into one frame sequence; join is the index of the second file's first
    // frame.
    const QByteArray pcm = readAll(first) + readAll(second);
    // Four bytes per stereo 16-bit frame.
    const qsizetype join = readAll(first).size() / 4;
    const QVector<qint16> left = AudioProbe::channelOfRaw(pcm, 2, 0);
    const QVector<qint16> right = AudioProbe::channelOfRaw(pcm, 2, 1);
    // Each file should hold about one second, 48000 frames; more than 40000 on each side guards
    // against an encoder that barely ran.
    QVERIFY2(join > 40000 && left.size() - join > 40000,
             qPrintable(QStringLiteral("%1 + %2 frames").arg(join).arg(left.size() - join)));
    for (qsizetype i = 0; i < left.size(); ++i) {
        // The right channel is the complement of the left, so a frame whose halves come from
        // different writes breaks this.
        if (right[i] != qint16(~left[i]))
            QFAIL(qPrintable(QStringLiteral("frame %1 is torn").arg(i)));
        // Inside each file the ramp must step by exactly 1 modulo 65536; only the step at the join
        // may differ.
        if (i > 0 && i != join && quint16(left[i] - left[i - 1]) != 1)
            QFAIL(qPrintable(QStringLiteral("samples lost or repeated at frame %1 of %2").arg(i).arg(left.size())));
    }
    // The step across the join minus 1 is the number of missing frames, taken modulo 65536, so it
    // measures gaps below 65536 frames, about 1.37 s; the 0.3 s pause is 14400 frames.
    const int gapFrames = quint16(left[join] - left[join - 1]) - 1;
    // At 48000 Hz the fresh-start row allows 9600 to 28800 missing frames and the continue row
    // exactly 0.
    QVERIFY2(gapFrames >= int(minGap * 48000) && gapFrames <= int(maxGap * 48000),
             qPrintable(QStringLiteral("%1 frames missing at the join").arg(gapFrames)));
}

void tst_PulseAudioBackend::missingEncoderProgram_data()
{
    QTest::addColumn<QString>("commandLine");
    // Covers a name found nowhere, a file without execute permission, a quoted path with a blank
    // that does not exist, and an empty command line.
    QTest::newRow("nowhere") << QStringLiteral("no_such_encoder_program - out.mp3");
    QTest::newRow("not executable") << QStringLiteral("not_executable - out.mp3");
    QTest::newRow("bad path") << QStringLiteral("\"/no/such folder/lame\" - out.mp3");
    QTest::newRow("empty") << QString();
}

void tst_PulseAudioBackend::missingEncoderProgram()
{
    QFETCH(QString, commandLine);
    // Creates a plain file in the program folder, without execute permission, for the "not
    // executable" row.
    QFile plain(file(QStringLiteral("not_executable")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    // The backend is given the temporary folder as its program folder, which is where the
    // not_executable file lies.
    PulseAudioBackend backend(m_dir.path());
    QCOMPARE(backend.programFolder(), m_dir.path());
    const AudioBackend::Handle channel = capture(backend, Sine500, 48000, 2);
    QVERIFY(channel != 0);
    QCOMPARE(backend.encodeStart(channel, commandLine, EncodeNoHead), 0u);
    QCOMPARE(backend.errorGetCode(), int(AudioErrorFileOpen));
    // A failed encoder start leaves the capture running.
    QVERIFY(backend.channelIsActive(channel));
}

void tst_PulseAudioBackend::encoderDeathIsReported_data()
{
    QTest::addColumn<bool>("killIt"); // else the program ends by itself
    QTest::newRow("killed with SIGKILL") << true;
    QTest::newRow("ends by itself") << false;
}

void tst_PulseAudioBackend::encoderDeathIsReported()
{
    QFETCH(bool, killIt);
    const QString witnessFile = file(QStringLiteral("witness.raw"));
    const QString pidFile = file(QStringLiteral("doomed.pid"));
    QFile::remove(pidFile);
    NotifyLog log;
    qint64 elapsedMs = 0;
    {
        // QProcess ignores SIGPIPE as well; with the default back, a write to
        // the dead encoder ends this test unless the backend guards against it.
        std::signal(SIGPIPE, SIG_DFL);
        PulseAudioBackend backend;
        const AudioBackend::Handle channel = capture(backend, Sine500, 48000, 2);
        QVERIFY(channel != 0);
        const AudioBackend::Handle witness = backend.encodeStart(channel, passthrough(witnessFile), EncodeNoHead);
        QElapsedTimer timer;
        timer.start();
        // Killed rows run a passthrough encoder that writes its pid file; the other row runs true,
        // which ends at once by itself.
        const QString doomedLine = killIt ? passthrough(file(QStringLiteral("doomed.raw")),
                                                        QStringLiteral("--pid-file %1").arg(quoted(pidFile)))
                                          : QStringLiteral("true");
        const AudioBackend::Handle doomed = backend.encodeStart(channel, doomedLine, EncodeNoHead);
        QVERIFY(witness != 0 && doomed != 0);
        // Both encoders log into the same list, so a report for the witness would show up as an
        // extra entry.
        QVERIFY(backend.encodeSetNotify(doomed, log.callback()));
        QVERIFY(backend.encodeSetNotify(witness, log.callback()));
        if (killIt) {
            // The pid file appears once the encoder runs; the half second after it lets data flow
            // before the kill.
            QTRY_VERIFY(pidIn(pidFile) > 0);
            QTest::qSleep(500);
            QCOMPARE(::kill(pidIn(pidFile), SIGKILL), 0);
        }

        using Call = QPair<AudioBackend::Handle, int>;
        // Exactly one call, for the dead encoder with EncodeStatusDied, is expected; the witness
        // must never be reported.
        QTRY_COMPARE(log.snapshot(), QList<Call>{Call(doomed, int(EncodeStatusDied))});
        QVERIFY(!backend.encodeIsActive(doomed));
        QCOMPARE(backend.errorGetCode(), int(AudioOk)); // dead, but still a handle until stopped
        QVERIFY(backend.channelIsActive(channel));
        QVERIFY(backend.encodeIsActive(witness));
        QTest::qSleep(1000);
        // The Sine500 line peaks near 16384, so above 10000 shows the capture still delivers sound
        // after the death.
        QVERIFY(backend.channelGetLevel(channel) > 10000);
        QVERIFY(backend.encodeStop(doomed));
        QVERIFY(backend.encodeStop(witness));
        elapsedMs = timer.elapsed();
    }
    // The witness file's length must match the whole run within 0.3 s, showing it lost nothing
    // when its neighbour died.
    const double seconds = secondsOf(readAll(witnessFile), 48000, 2);
    QVERIFY2(std::abs(seconds - elapsedMs / 1000.0) <= 0.3,
             qPrintable(QStringLiteral("witness: %1 s in %2 ms").arg(seconds).arg(elapsedMs)));
    // Ends caused by encodeStop add nothing to the log, so the count is still one.
    QCOMPARE(log.snapshot().size(), 1); // the normal ends after encodeStop are not reported
}

void tst_PulseAudioBackend::slowEncoderIsBuffered()
{
    // The slow encoder reads nothing for 3 s, far more than its pipe holds.
    // Capture and the other encoder must not notice; the slow one catches up
    // from the ring and loses nothing.
    const QString slowFile = file(QStringLiteral("slow.raw"));
    const QString witnessFile = file(QStringLiteral("witness.raw"));
    qint64 elapsedMs = 0;
    {
        PulseAudioBackend backend;
        const AudioBackend::Handle channel = capture(backend, Split500And750, 48000, 2);
        QVERIFY(channel != 0);
        QElapsedTimer timer;
        timer.start();
        const AudioBackend::Handle slow =
            backend.encodeStart(channel, passthrough(slowFile, QStringLiteral("--stall-ms 3000")), EncodeNoHead);
        const AudioBackend::Handle witness = backend.encodeStart(channel, passthrough(witnessFile), EncodeNoHead);
        QVERIFY(slow != 0 && witness != 0);
        // 2.5 s in, the slow encoder is still stalled while capture and the witness go on; by the
        // check after another 1.5 s it has resumed.
        QTest::qSleep(2500);
        QVERIFY(backend.channelIsActive(channel));
        // The right channel's peak from the high 16 bits; 0.8 of full scale is about 26214, so
        // above 20000 shows capture kept running.
        QVERIFY(backend.channelGetLevel(channel) >> 16 > 20000);
        QVERIFY(backend.encodeIsActive(slow));
        QTest::qSleep(1500);
        // Zero lost frames means the ring held the whole stall for the slow encoder.
        QCOMPARE(backend.encodeLostFrames(slow), std::uint64_t(0));
        QVERIFY(backend.encodeStop(slow));
        QVERIFY(backend.encodeStop(witness));
        elapsedMs = timer.elapsed();
    }
    const QByteArray slowPcm = readAll(slowFile);
    const QByteArray witnessPcm = readAll(witnessFile);
    QVERIFY2(std::abs(secondsOf(witnessPcm, 48000, 2) - elapsedMs / 1000.0) <= 0.3,
             qPrintable(QStringLiteral("%1 s in %2 ms").arg(secondsOf(witnessPcm, 48000, 2)).arg(elapsedMs)));
    // The slow file must be as long as the witness's, so the stalled stretch was delivered later
    // rather than dropped.
    QVERIFY2(std::abs(secondsOf(slowPcm, 48000, 2) - elapsedMs / 1000.0) <= 0.3,
             qPrintable(QStringLiteral("%1 s in %2 ms").arg(secondsOf(slowPcm, 48000, 2)).arg(elapsedMs)));
    const double pitch = AudioProbe::toneFrequency(AudioProbe::channelOfRaw(slowPcm, 2, 1), 48000);
    // The right channel's tone is 750 Hz; 15 Hz is 2 % of it.
    QVERIFY2(std::abs(pitch - 750) <= 15, qPrintable(QString::number(pitch)));
}

void tst_PulseAudioBackend::channelStopFinishesAutoFreeEncoders()
{
    const QString autoFile = file(QStringLiteral("autofree.raw"));
    const QString keptFile = file(QStringLiteral("kept.raw"));
    qint64 elapsedMs = 0;
    {
        PulseAudioBackend backend;
        const AudioBackend::Handle channel = capture(backend, Sine500, 48000, 2);
        QVERIFY(channel != 0);
        QElapsedTimer timer;
        timer.start();
        const AudioBackend::Handle autoFree =
            backend.encodeStart(channel, passthrough(autoFile), EncodeNoHead | EncodeAutoFree);
        const AudioBackend::Handle kept = backend.encodeStart(channel, passthrough(keptFile), EncodeNoHead);
        QVERIFY(autoFree != 0 && kept != 0);
        QTest::qSleep(1500);
        // Stopping the channel frees the auto-free encoder with it; the kept encoder remains a
        // live handle.
        QVERIFY(backend.channelStop(channel));
        // Both files are measured against the time up to channelStop, so the kept encoder gets no
        // frames in the 500 ms it stays active after the channel ends.
        elapsedMs = timer.elapsed();
        QVERIFY(!backend.channelIsActive(channel));
        QCOMPARE(backend.errorGetCode(), int(AudioErrorHandle));
        QVERIFY(!backend.encodeIsActive(autoFree));
        QCOMPARE(backend.errorGetCode(), int(AudioErrorHandle)); // freed with its channel
        QVERIFY(backend.encodeIsActive(kept));                   // stays until stopped
        QTest::qSleep(500);
        QVERIFY(backend.encodeStop(kept));
    }
    for (const QString &path : {autoFile, keptFile}) {
        const double seconds = secondsOf(readAll(path), 48000, 2);
        QVERIFY2(std::abs(seconds - elapsedMs / 1000.0) <= 0.3,
                 qPrintable(QStringLiteral("%1: %2 s in %3 ms").arg(path).arg(seconds).arg(elapsedMs)));
    }
}

void tst_PulseAudioBackend::freeingFinishesFiles_data()
{
    QTest::addColumn<bool>("byRecordFree"); // else by destroying the backend
    QTest::newRow("recordFree") << true;
    QTest::newRow("destructor") << false;
}

void tst_PulseAudioBackend::freeingFinishesFiles()
{
    QFETCH(bool, byRecordFree);
    const QString output = file(QStringLiteral("freed.raw"));
    const QString pidFile = file(QStringLiteral("freed.pid"));
    QFile::remove(pidFile);

    // Held by pointer so the destructor row can destroy the backend at a chosen moment and check
    // the encoder right after it.
    auto backend = std::make_unique<PulseAudioBackend>();
    const AudioBackend::Handle channel = capture(*backend, Sine500, 48000, 2);
    QVERIFY(channel != 0);
    QElapsedTimer timer;
    timer.start();
    const AudioBackend::Handle encoder = backend->encodeStart(
        channel, passthrough(output, QStringLiteral("--pid-file %1").arg(quoted(pidFile))), EncodeNoHead);
    QVERIFY(encoder != 0);
    // The encoder is running once its pid file holds a number.
    QTRY_VERIFY(pidIn(pidFile) > 0);
    QTest::qSleep(1500);
    const auto gone = [&pidFile] {
        // kill with signal 0 only checks for the process; errno is cleared first so ESRCH can only
        // come from this call and means the process is gone.
        errno = 0;
        return ::kill(pidIn(pidFile), 0) == -1 && errno == ESRCH;
    };
    if (byRecordFree) {
        // Does not wait: the encoder finishes its file on its own.
        QVERIFY(backend->recordFree());
        QVERIFY(!backend->encodeIsActive(encoder));
        // recordFree returned before the encoder ended, so this polls until the process is gone.
        QTRY_VERIFY(gone());
    } else {
        // Right after the destructor the encoder has ended.
        backend.reset();
        QVERIFY(gone());
    }
    // Taken after the encoder ended, so the file's length is compared with the whole span it was
    // fed, within 0.3 s.
    const qint64 elapsedMs = timer.elapsed();

    // The file is complete.
    const double seconds = secondsOf(readAll(output), 48000, 2);
    QVERIFY2(std::abs(seconds - elapsedMs / 1000.0) <= 0.3,
             qPrintable(QStringLiteral("%1 s in %2 ms").arg(seconds).arg(elapsedMs)));
}

void tst_PulseAudioBackend::stopsDoNotWaitForEncoders_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("recordFree") << "recordFree";
    QTest::newRow("channelStop of an auto-free encoder") << "channelStop";
    QTest::newRow("encodeStop") << "encodeStop";
}

void tst_PulseAudioBackend::stopsDoNotWaitForEncoders()
{
    // An encoder that never reads and ignores the end of its input would hold
    // any caller that waited for it for as long as the finish time-out (after
    // which it is killed).
    QFETCH(QString, how);
    const QString pidFile = file(QStringLiteral("ignoring.pid"));
    QFile::remove(pidFile);
    QFile script(file(QStringLiteral("ignoring_encoder")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes its pid into the file given as its first argument, then exec keeps that
    // pid for sleep, which never reads its input.
    script.write("#!/bin/sh\necho $$ > \"$1\"\nexec sleep 30\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));

    // The program folder is the temporary folder, so the bare name ignoring_encoder resolves to
    // the script written there.
    auto backend = std::make_unique<PulseAudioBackend>(m_dir.path());
    const AudioBackend::Handle channel = capture(*backend, Sine500, 48000, 2);
    QVERIFY(channel != 0);
    const AudioBackend::Handle encoder = backend->encodeStart(
        channel, QStringLiteral("ignoring_encoder %1").arg(quoted(pidFile)), EncodeNoHead | EncodeAutoFree);
    QVERIFY(encoder != 0);
    QTRY_VERIFY(pidIn(pidFile) > 0);
    const pid_t pid = pidIn(pidFile);
    // Waits until the backend has put data into the encoder's input pipe, so the encoder has input
    // it will never read.
    QTRY_VERIFY(StdinPipe::of(pid).queued > 0);

    if (how == u"recordFree")
        QVERIFY(backend->recordFree());
    else if (how == u"channelStop")
        QVERIFY(backend->channelStop(channel));
    else
        QVERIFY(backend->encodeStop(encoder));
    QVERIFY(!backend->encodeIsActive(encoder));
    // Signal 0 only tests for the process, which still exists after the stop returned.
    QCOMPARE(::kill(pid, 0), 0); // still running: nobody waited for it, nobody killed it

    QCOMPARE(::kill(pid, SIGKILL), 0);
    // After the destructor the killed process has been reaped, so kill(pid, 0) fails.
    backend.reset(); // waits for the writer, which reaps it
    QCOMPARE(::kill(pid, 0), -1);
}

void tst_PulseAudioBackend::continuesWhereADeadEncoderWasFed()
{
    // first: a normal encoder. dead: continues from it, never reads, and is
    // killed once its pipe is well filled. second: continues where dead had
    // read up to, so it takes over from first's last frame: nothing is missing
    // although dead's pipe was full and the capture went on.
    const QString first = file(QStringLiteral("before death.raw"));
    const QString second = file(QStringLiteral("after death.raw"));
    const QString pidFile = file(QStringLiteral("dead.pid"));
    QFile::remove(pidFile);
    NotifyLog log;
    {
        PulseAudioBackend backend;
        const AudioBackend::Handle channel = capture(backend, Ramp, 48000, 2);
        QVERIFY(channel != 0);
        const AudioBackend::Handle a = backend.encodeStart(channel, passthrough(first), EncodeNoHead);
        QVERIFY(a != 0);
        // 48000 bytes is 12000 stereo frames, a quarter second of ramp.
        QTRY_VERIFY(readAll(first).size() >= 48000);
        QVERIFY(backend.encodeStop(a));

        const AudioBackend::Handle dead = backend.encodeStart(
            channel,
            passthrough(file(QStringLiteral("dead.raw")),
                        QStringLiteral("--pid-file %1 --stall-ms 60000").arg(quoted(pidFile))),
            EncodeNoHead | EncodeContinue);
        QVERIFY(dead != 0);
        QVERIFY(backend.encodeSetNotify(dead, log.callback()));
        QTRY_VERIFY(pidIn(pidFile) > 0);
        // The dead encoder's pipe capacity, read once; the wait below uses half of it as its mark
        // of a well-filled pipe.
        const StdinPipe deadPipe = StdinPipe::of(pidIn(pidFile));
        QVERIFY(deadPipe.capacity > 0);
        QTRY_VERIFY(StdinPipe::of(pidIn(pidFile)).queued > deadPipe.capacity / 2);
        QTest::qWait(500); // the capture goes on while dead's pipe stays full
        // The encoder has read nothing while its pipe filled and the capture went on, then dies.
        QCOMPARE(::kill(pidIn(pidFile), SIGKILL), 0);
        // Waits for the death report before stopping the encoder.
        QTRY_COMPARE(log.snapshot().size(), 1);
        QVERIFY(backend.encodeStop(dead));

        const AudioBackend::Handle b =
            backend.encodeStart(channel, passthrough(second), EncodeNoHead | EncodeContinue);
        QVERIFY(b != 0);
        QTRY_VERIFY(readAll(second).size() >= 48000);
        QVERIFY(backend.encodeStop(b));
    } // the backend waits for the files to be finished

    const QVector<qint16> before = AudioProbe::channelOfRaw(readAll(first), 2, 0);
    const QVector<qint16> after = AudioProbe::channelOfRaw(readAll(second), 2, 0);
    QVERIFY(!before.isEmpty() && !after.isEmpty());
    QCOMPARE(AudioProbe::rampBreaks(before), 0);
    QCOMPARE(AudioProbe::rampBreaks(after), 0);
    // Compared modulo 65536 like the ramp itself: the second file's first frame follows the first
    // file's last frame directly.
    QCOMPARE(quint16(after.first()), quint16(before.last() + 1));
}

void tst_PulseAudioBackend::vanishedSourceIsReported()
{
    PulseAudioBackend backend;
    const AudioBackend::Handle doomed = capture(backend, Doomed, 48000, 2);
    // Two captures on one backend: each capture() call initialises its device and makes it the
    // current one.
    const AudioBackend::Handle witness = capture(backend, Sine500, 48000, 2);
    QVERIFY(doomed != 0 && witness != 0);
    const AudioBackend::Handle encoder =
        backend.encodeStart(doomed, passthrough(file(QStringLiteral("vanished.raw"))), EncodeNoHead);
    QVERIFY(encoder != 0);
    // The 440 Hz line plays at 0.3, about 9830, so above 5000 shows it is flowing before the
    // unload.
    QTRY_VERIFY(backend.channelGetLevel(doomed) > 5000);

    QVERIFY2(m_server->unloadLine(Doomed), qPrintable(m_server->errorString()));
    // Unloading the sink ends the doomed channel by itself; it reports SourceLost, one
    // interruption and a level of 0.
    QTRY_VERIFY(!backend.channelIsActive(doomed));
    QCOMPARE(backend.channelStatus(doomed).health, ChannelHealth::SourceLost);
    QCOMPARE(backend.channelStatus(doomed).interruptions, 1u);
    QCOMPARE(backend.channelGetLevel(doomed), 0u);
    QVERIFY(backend.channelIsActive(witness));
    // The other line's half-scale sine, about 16384, keeps flowing on its own channel.
    QTRY_VERIFY(backend.channelGetLevel(witness) > 10000);

    // The vanished device's source is gone for a new capture too.
    QVERIFY(backend.recordSetDevice(Doomed - 1));
    QCOMPARE(backend.recordStart(48000, 2), 0u);
    QCOMPARE(backend.errorGetCode(), int(AudioErrorDevice));
    QVERIFY(backend.recordInputs().isEmpty());
    QCOMPARE(backend.errorGetCode(), int(AudioErrorDevice));

    // Handles of the ended channel and its encoder are still valid for stopping.
    QVERIFY(backend.encodeStop(encoder));
    QVERIFY(backend.channelStop(doomed));
    QVERIFY(backend.channelStop(witness));
}

QTEST_GUILESS_MAIN(tst_PulseAudioBackend)
#include "tst_PulseAudioBackend.moc"
