/*
 * Runs the encoder command lines the logger uses, lame in CBR and VBR and an fdkaac wrapper,
 * feeding them generated sine PCM on standard input and checking the files with AudioProbe. An
 * EncoderLine holds a command with placeholders. filledArguments fills them per row, tonePcm makes
 * input in the byte order the line declares, and verifyEncodedTone compares codec, rate, channels,
 * decoded length and pitch. One test feeds the whole tone at once, one feeds it in real time and
 * then signals the encoder, and one gives the wrapper bad command lines and expects a refusal with
 * no file written.
 */
#include "support/AudioProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <signal.h>

// A command line of the logger's encoders, as it starts them: raw PCM on stdin.
struct EncoderLine
{
    // Started by QProcess, so a bare name is looked up in PATH.
    QString program;
    QStringList arguments; // {kHz}, {rate}, {channels} and {file} are filled in per case
    bool bigEndian = false; // byte order of the PCM the line declares
    QString codec;          // what ffprobe must report for the file
    QString suffix;
};
// Lets EncoderLine serve as a QTest data column.
Q_DECLARE_METATYPE(EncoderLine)

namespace {

// Half of full 16-bit scale.
constexpr double ToneAmplitude = 0.5 * 32767;
// Seconds of tone in the one-shot encode.
constexpr double EncodeSeconds = 4.0;
// Seconds of tone fed in real time before the encoder is stopped.
constexpr double FeedSeconds = 5.0;
// Allowed error of a decoded length, in seconds.
constexpr double LengthTolerance = 0.3;
// Relative: a 440 Hz tone may decode anywhere from 431.2 to 448.8 Hz.
constexpr double PitchTolerance = 0.02;
// Bound for every wait on an encoder process.
constexpr int ProcessTimeoutMs = 60000;

EncoderLine lameCbr(int channels)
{
    // With lame, -m m is mono and -m j joint stereo.
    const QString mode = channels == 1 ? QStringLiteral("m") : QStringLiteral("j");
    return {QStringLiteral("lame"),
            {"-r", "-s", "{kHz}", "-q", "5", "-b", "128", "-m", mode, "-", "{file}"},
            false,
            QStringLiteral("mp3"),
            QStringLiteral("mp3")};
}

EncoderLine lameVbr()
{
    // -v with -b 32 and -B 128 asks lame for a variable bitrate between those two.
    return {QStringLiteral("lame"),
            {"-r", "-s", "{kHz}", "-q", "5", "-v", "-b", "32", "-B", "128", "-m", "j", "--quiet", "-", "{file}"},
            false,
            QStringLiteral("mp3"),
            QStringLiteral("mp3")};
}

QString aacWrapperPath()
{
    // AIRVAULT_BIN_DIR is a string macro set by the build.
    return QStringLiteral(AIRVAULT_BIN_DIR "/fdkaac");
}

EncoderLine aacWrapper()
{
    // S16B declares big-endian input, matching bigEndian true.
    return {aacWrapperPath(),
            {"--silent", "-b", "48", "--ignorelength", "-R", "--raw-channels", "{channels}", "--raw-rate",
             "{rate}", "--raw-format", "S16B", "-", "-o", "{file}"},
            true,
            QStringLiteral("aac"),
            QStringLiteral("m4a")};
}

// The wrapper takes its options in any order and either byte order.
EncoderLine aacWrapperReordered()
{
    // S16L declares little-endian input, matching bigEndian false.
    return {aacWrapperPath(),
            {"-o", "{file}", "--raw-format", "S16L", "--raw-rate", "{rate}", "-R", "-", "--raw-channels",
             "{channels}", "--ignorelength", "-b", "48", "--silent"},
            false,
            QStringLiteral("aac"),
            QStringLiteral("m4a")};
}

QStringList filledArguments(const QStringList &arguments, int rate, int channels, const QString &file)
{
    QStringList filled;
    for (QString argument : arguments) {
        // {kHz} takes rate / 1000 as QString::number prints it: 44100 gives "44.1", 48000 gives
        // "48".
        argument.replace(QLatin1String("{kHz}"), QString::number(rate / 1000.0));
        argument.replace(QLatin1String("{rate}"), QString::number(rate));
        argument.replace(QLatin1String("{channels}"), QString::number(channels));
        // The path goes in as one argument, spaces and all, since QProcess passes arguments
        // without a shell.
        argument.replace(QLatin1String("{file}"), file);
        filled << argument;
    }
    return filled;
}

// Interleaved signed 16-bit PCM with the same sine on every channel.
QByteArray tonePcm(int rate, int channels, double seconds, double frequency, bool bigEndian)
{
    // For 4 s at 44100 Hz: 176400 frames, which is 705600 bytes in stereo.
    const qsizetype frames = std::llround(seconds * rate);
    QByteArray pcm(frames * channels * 2, Qt::Uninitialized);
    char *out = pcm.data();
    for (qsizetype i = 0; i < frames; ++i) {
        const auto value =
            qint16(std::lround(ToneAmplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate)));
        // The same sample goes to each channel, with out moving two bytes per channel.
        for (int channel = 0; channel < channels; ++channel, out += 2) {
            if (bigEndian)
                qToBigEndian(value, out);
            else
                qToLittleEndian(value, out);
        }
    }
    return pcm;
}

// Writes what is buffered for the child; false when it stops taking input.
bool drainInput(QProcess &process)
{
    // Loops because one waitForBytesWritten may write only part of the buffer.
    while (process.bytesToWrite() > 0) {
        if (!process.waitForBytesWritten(ProcessTimeoutMs))
            return false;
    }
    return true;
}

// Format, length and pitch of an encoded file.
void verifyEncodedTone(const QString &file, const EncoderLine &encoder, int rate, int channels, double frequency,
                       double minSeconds, double maxSeconds)
{
    // probe reads the stream's metadata; decode then supplies the samples for length and pitch.
    const AudioProbe::StreamInfo info = AudioProbe::probe(file);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.codec, encoder.codec);
    QCOMPARE(info.sampleRate, rate);
    QCOMPARE(info.channels, channels);

    const AudioProbe::Decoded decoded = AudioProbe::decode(file);
    QVERIFY2(decoded.ok, qPrintable(decoded.error));
    const double seconds = decoded.seconds();
    QVERIFY2(seconds >= minSeconds && seconds <= maxSeconds,
             qPrintable(QStringLiteral("decoded %1 s, expected %2..%3 s").arg(seconds).arg(minSeconds).arg(maxSeconds)));
    const double pitch = AudioProbe::toneFrequency(decoded.samples, decoded.sampleRate);
    QVERIFY2(std::abs(pitch - frequency) <= PitchTolerance * frequency,
             qPrintable(QStringLiteral("pitch %1 Hz, expected %2 Hz").arg(pitch).arg(frequency)));
}

} // namespace

class tst_EncoderPrograms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void encodesToneInDeclaredFormat_data();
    void encodesToneInDeclaredFormat();
    void fileSurvivesEncoderStop_data();
    void fileSurvivesEncoderStop();
    void wrapperRefusesBadCommandLine_data();
    void wrapperRefusesBadCommandLine();

private:
    // A space in the folder, as in the logger's real paths.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/encoder programs XXXXXX")};
};

void tst_EncoderPrograms::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Fails early when the wrapper was not built or is not executable.
    QVERIFY2(QFileInfo(aacWrapperPath()).isExecutable(), qPrintable(aacWrapperPath()));
}

void tst_EncoderPrograms::encodesToneInDeclaredFormat_data()
{
    QTest::addColumn<EncoderLine>("encoder");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("frequency");

    // The mono rows also prove that "-m m" makes lame read the raw input as one
    // channel: read as two, the file would be half as long at twice the pitch.
    QTest::newRow("lame CBR mono 44.1 kHz") << lameCbr(1) << 44100 << 1 << 440.0;
    QTest::newRow("lame CBR mono 48 kHz") << lameCbr(1) << 48000 << 1 << 1000.0;
    QTest::newRow("lame CBR stereo 44.1 kHz") << lameCbr(2) << 44100 << 2 << 1000.0;
    QTest::newRow("lame CBR stereo 48 kHz") << lameCbr(2) << 48000 << 2 << 440.0;
    QTest::newRow("lame VBR stereo 44.1 kHz") << lameVbr() << 44100 << 2 << 440.0;
    QTest::newRow("lame VBR stereo 48 kHz") << lameVbr() << 48000 << 2 << 1000.0;
    QTest::newRow("AAC mono 44.1 kHz") << aacWrapper() << 44100 << 1 << 1000.0;
    QTest::newRow("AAC mono 48 kHz") << aacWrapper() << 48000 << 1 << 440.0;
    QTest::newRow("AAC stereo 44.1 kHz") << aacWrapper() << 44100 << 2 << 440.0;
    QTest::newRow("AAC stereo 48 kHz") << aacWrapper() << 48000 << 2 << 1000.0;
    QTest::newRow("AAC reordered little-endian") << aacWrapperReordered() << 44100 << 2 << 1000.0;
}

void tst_EncoderPrograms::encodesToneInDeclaredFormat()
{
    QFETCH(EncoderLine, encoder);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(double, frequency);

    // Named after the data tag so the rows do not overwrite each other.
    const QString file = m_dir.filePath(QStringLiteral("%1_14-05-09.%2").arg(QTest::currentDataTag(), encoder.suffix));
    QProcess process;
    process.start(encoder.program, filledArguments(encoder.arguments, rate, channels, file));
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // Faster than real time: only the content matters here.
    process.write(tonePcm(rate, channels, EncodeSeconds, frequency, encoder.bigEndian));
    // Closing stdin after the buffered write gives the encoder end of input, so it finishes its
    // file and exits.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(ProcessTimeoutMs));
    // On failure, the encoder's stderr becomes the message.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());

    // 4.0 s ± 0.3 s: the decoded file must last from 3.7 to 4.3 s.
    verifyEncodedTone(file, encoder, rate, channels, frequency, EncodeSeconds - LengthTolerance,
                      EncodeSeconds + LengthTolerance);
}

void tst_EncoderPrograms::fileSurvivesEncoderStop_data()
{
    QTest::addColumn<EncoderLine>("encoder");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<double>("maxLoss"); // seconds fed that the file may lack
    // True where the signal lets the encoder finish its file and exit normally.
    QTest::addColumn<bool>("encoderHandlesSignal");

    // SIGKILL gives no chance to flush, so up to 1.5 s of the 5 s fed may be missing.
    QTest::newRow("lame CBR killed") << lameCbr(2) << 44100 << 2 << SIGKILL << 1.5 << false;
    QTest::newRow("lame VBR killed") << lameVbr() << 48000 << 2 << SIGKILL << 1.5 << false;
    QTest::newRow("AAC mono killed") << aacWrapper() << 44100 << 1 << SIGKILL << 1.5 << false;
    QTest::newRow("AAC stereo killed") << aacWrapper() << 48000 << 2 << SIGKILL << 1.5 << false;
    // The wrapper's own process must be the encoder: a terminated encoder
    // finishes its file, where a shell in between would just die.
    QTest::newRow("AAC terminated") << aacWrapper() << 44100 << 2 << SIGTERM << LengthTolerance << true;
}

void tst_EncoderPrograms::fileSurvivesEncoderStop()
{
    QFETCH(EncoderLine, encoder);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, signalNumber);
    QFETCH(double, maxLoss);
    QFETCH(bool, encoderHandlesSignal);

    constexpr double frequency = 440.0;
    const QString file = m_dir.filePath(QStringLiteral("%1.%2").arg(QTest::currentDataTag(), encoder.suffix));
    const QByteArray pcm = tonePcm(rate, channels, FeedSeconds, frequency, encoder.bigEndian);
    // Two bytes per sample times the channels; stereo at 44100 Hz gives 4 bytes per frame and
    // 176400 bytes per second.
    const qsizetype frameBytes = qsizetype(channels) * 2;
    const qsizetype bytesPerSecond = frameBytes * rate;

    QProcess process;
    process.start(encoder.program, filledArguments(encoder.arguments, rate, channels, file));
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));

    // Real time, as from a sound card: what the file lacks is what the encoder still held.
    QElapsedTimer clock;
    clock.start();
    qsizetype written = 0;
    while (written < pcm.size()) {
        // Bytes due by now, rounded down to whole frames and capped at the end; for example,
        // stereo at 44100 Hz after 1003 ms gives 1003 × 176400 / 1000 = 176929, cut to 176928.
        const qsizetype due = std::min(pcm.size(), clock.elapsed() * bytesPerSecond / 1000 / frameBytes * frameBytes);
        if (due > written) {
            process.write(pcm.constData() + written, due - written);
            written = due;
            // Waits until the encoder has taken each chunk; false if it stops reading.
            QVERIFY(drainInput(process));
        }
        // Paces the loop at about 20 ms of audio per write.
        QThread::msleep(20);
    }
    // Still running, since it has never seen end of input.
    QCOMPARE(process.state(), QProcess::Running);

    // The signal goes straight to the encoder's pid while stdin is still open, so the signal is
    // what ends it.
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(ProcessTimeoutMs));
    // A killed encoder ends by a crash exit, so only the row whose encoder handles the signal
    // checks the exit status.
    if (encoderHandlesSignal)
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);

    // The lower bound is 5 − 1.5 = 3.5 s for the killed rows and 5 − 0.3 = 4.7 s for the
    // terminated one.
    verifyEncodedTone(file, encoder, rate, channels, frequency, FeedSeconds - maxLoss, FeedSeconds + LengthTolerance);
}

void tst_EncoderPrograms::wrapperRefusesBadCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withoutFfmpeg");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // Most rows change the valid AAC wrapper line by adding or dropping one thing.
    const QStringList good = aacWrapper().arguments;
    const QString usage = QStringLiteral("Usage:");

    QTest::newRow("unknown long option") << (good + QStringList{"--bogus"}) << false << 1 << usage;
    QTest::newRow("stray argument") << (good + QStringList{"extra.wav"}) << false << 1 << usage;
    QTest::newRow("missing value at end") << (good + QStringList{"--raw-rate"}) << false << 1 << usage;
    // -b is followed by an option instead of its bitrate.
    QTest::newRow("missing value before option")
        << QStringList{"-b", "--silent", "-R", "--raw-channels", "2", "--raw-rate", "44100", "--raw-format", "S16B",
                       "-", "-o", "{file}"}
        << false << 1 << usage;
    // S24L is neither of the S16B and S16L formats the valid lines use.
    QTest::newRow("unsupported raw format")
        << QStringList{"--silent", "-b", "48", "-R", "--raw-channels", "2", "--raw-rate", "44100", "--raw-format",
                       "S24L", "-", "-o", "{file}"}
        << false << 1 << usage;
    // Expects exit code 127 and a message naming ffmpeg when it cannot be found.
    QTest::newRow("ffmpeg missing") << good << true << 127 << QStringLiteral("ffmpeg");
}

void tst_EncoderPrograms::wrapperRefusesBadCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withoutFfmpeg);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const QString file = m_dir.filePath(QStringLiteral("refused %1.m4a").arg(QTest::currentDataTag()));
    QProcess process;
    if (withoutFfmpeg) {
        // The test folder holds no ffmpeg.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // PATH holds only the test folder, which has no ffmpeg.
        environment.insert(QStringLiteral("PATH"), m_dir.path());
        process.setProcessEnvironment(environment);
    }
    process.start(aacWrapperPath(), filledArguments(arguments, 44100, 2, file));
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // Input ready to encode: a wrapper that went ahead regardless would write a file.
    process.write(tonePcm(44100, 2, 1.0, 1000.0, true));
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(ProcessTimeoutMs));

    // The wrapper exits on its own with the expected code rather than crashing.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
    // A refusing wrapper must leave no output file behind.
    QVERIFY(!QFileInfo::exists(file));
}

QTEST_GUILESS_MAIN(tst_EncoderPrograms)

#include "tst_encoderprograms.moc"
