/*
 * Lets tests inspect audio. probe and decode run ffprobe and ffmpeg as child processes through
 * runTool, which turns a failed start, a timeout, a crash or a nonzero exit into an error string
 * rather than a crash. decode asks ffmpeg for mono signed 16-bit little-endian PCM at a chosen
 * rate and unpacks it with channelOfRaw. rampBreaks, toneFrequency and peak then measure those
 * samples; the functions share no state.
 */
#include "AudioProbe.h"

#include <QProcess>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace AudioProbe {

namespace {

struct ToolResult
{
    // ok is set only after a normal exit with code 0; every other path fills error instead.
    bool ok = false;
    QByteArray output;
    QString error;
};

// Long files decode in a few seconds; a hung tool must not hang the test.
constexpr int ToolTimeoutMs = 120000;

ToolResult runTool(const QString &program, const QStringList &arguments)
{
    ToolResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The tool must never wait on the test's terminal or pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Fails when the program cannot be started, for example when it is not on PATH.
    if (!process.waitForStarted()) {
        result.error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        return result;
    }
    if (!process.waitForFinished(ToolTimeoutMs)) {
        // After the kill, waiting lets the process end before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished();
        result.error = QStringLiteral("%1 did not finish in time").arg(program);
        return result;
    }
    // Output is read only after the tool exits, so QProcess holds all of it in memory meanwhile; a
    // long decode is kept whole.
    result.output = process.readAllStandardOutput();
    const QString messages = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A crash and a nonzero exit are both failures, and the tool's stderr goes into the message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = QStringLiteral("%1 failed (exit %2): %3")
                           .arg(program)
                           .arg(process.exitCode())
                           .arg(messages);
        return result;
    }
    result.ok = true;
    return result;
}

int peakOf(QVector<qint16>::const_iterator first, QVector<qint16>::const_iterator last)
{
    int result = 0;
    for (; first != last; ++first)
        result = std::max(result, std::abs(int(*first)));
    return result;
}

// "file:" keeps names with a colon from being taken for a protocol.
QString literalPath(const QString &file)
{
    return QStringLiteral("file:") + file;
}

} // namespace

StreamInfo probe(const QString &file)
{
    StreamInfo info;
    const ToolResult run = runTool(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"),
                                    QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                                    QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=codec_name,sample_rate,channels"),
                                    QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"),
                                    literalPath(file)});
    if (!run.ok) {
        info.error = run.error;
        return info;
    }
    // The output is key=value lines; lines without '=' and unknown keys are skipped.
    const QStringList lines = QString::fromUtf8(run.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("codec_name"))
            info.codec = value;
        else if (key == QLatin1String("sample_rate"))
            info.sampleRate = value.toInt();
        else if (key == QLatin1String("channels"))
            info.channels = value.toInt();
    }
    // The probe succeeds only when it finds a codec, a positive rate and a positive channel count.
    info.ok = !info.codec.isEmpty() && info.sampleRate > 0 && info.channels > 0;
    if (!info.ok)
        info.error = QStringLiteral("no audio stream in %1").arg(file);
    return info;
}

Decoded decode(const QString &file, int rate)
{
    Decoded decoded;
    // A zero or negative rate fails before any tool is run.
    if (rate <= 0) {
        decoded.error = QStringLiteral("invalid rate %1").arg(rate);
        return decoded;
    }
    const ToolResult run = runTool(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                    QStringLiteral("-v"), QStringLiteral("error"),
                                    QStringLiteral("-i"), literalPath(file),
                                    QStringLiteral("-map"), QStringLiteral("0:a:0"),
                                    QStringLiteral("-f"), QStringLiteral("s16le"),
                                    QStringLiteral("-ac"), QStringLiteral("1"),
                                    QStringLiteral("-ar"), QString::number(rate),
                                    QStringLiteral("-")});
    if (!run.ok) {
        decoded.error = run.error;
        return decoded;
    }
    // The output has one channel, so channel 0 of one gives every sample.
    decoded.samples = channelOfRaw(run.output, 1, 0);
    decoded.sampleRate = rate;
    decoded.ok = true;
    return decoded;
}

int rampBreaks(const QVector<qint16> &samples)
{
    int breaks = 0;
    // In a ramp, each sample is one more than the one before it. Casting to quint16 makes the wrap
    // from 32767 to -32768 count as a step of 1: -65535 mod 65536 is 1. An empty or single-sample
    // input gives 0.
    for (qsizetype i = 1; i < samples.size(); ++i)
        breaks += quint16(samples[i] - samples[i - 1]) != 1 ? 1 : 0;
    return breaks;
}

QVector<qint16> channelOfRaw(const QByteArray &pcm, int channels, int channel)
{
    QVector<qint16> samples;
    // An impossible channel gives an empty result.
    if (channels <= 0 || channel < 0 || channel >= channels)
        return samples;
    const qsizetype frameBytes = qsizetype(channels) * 2;
    // A trailing partial frame is dropped. With 2 channels a frame is 4 bytes, and channel 1 sits
    // at byte 2 of each frame.
    const qsizetype frames = pcm.size() / frameBytes;
    samples.reserve(frames);
    const char *data = pcm.constData();
    for (qsizetype frame = 0; frame < frames; ++frame)
        samples.append(qFromLittleEndian<qint16>(data + frame * frameBytes + channel * 2));
    return samples;
}

double toneFrequency(const QVector<qint16> &samples, int rate)
{
    if (rate <= 0 || samples.isEmpty())
        return 0.0;
    // Blocks are 10 ms long (480 samples at 48000 Hz); a rate below 100 still gives blocks of 1.
    const qsizetype blockSize = std::max(1, rate / 100);
    // Rounding up keeps the short last block.
    const qsizetype blocks = (samples.size() + blockSize - 1) / blockSize;

    QVector<int> blockPeaks(blocks);
    for (qsizetype b = 0; b < blocks; ++b) {
        const auto first = samples.cbegin() + b * blockSize;
        const auto last = samples.cbegin() + std::min(samples.size(), (b + 1) * blockSize);
        blockPeaks[b] = peakOf(first, last);
    }
    const int loudest = *std::max_element(blockPeaks.cbegin(), blockPeaks.cend());
    if (loudest == 0)
        return 0.0;

    // Hysteresis keeps coding noise around zero from counting as extra crossings.
    const int hysteresis = loudest / 10;
    double periods = 0.0;
    double span = 0.0;
    qsizetype b = 0;
    while (b < blocks) {
        // Blocks below half the loudest peak count as quiet and split the runs, so a gap between
        // tones is not measured as one long period.
        if (2 * blockPeaks[b] < loudest) {
            ++b;
            continue;
        }
        // One contiguous run of loud blocks.
        const qsizetype runStart = b * blockSize;
        while (b < blocks && 2 * blockPeaks[b] >= loudest)
            ++b;
        const qsizetype runEnd = std::min(samples.size(), b * blockSize);

        bool armed = false;
        double firstCrossing = -1.0;
        double lastCrossing = -1.0;
        int crossings = 0;
        // Crossings are counted only inside the run, starting one sample in so that a previous
        // sample exists.
        for (qsizetype i = runStart + 1; i < runEnd; ++i) {
            const int previous = samples[i - 1];
            const int current = samples[i];
            if (current < -hysteresis)
                armed = true;
            // A crossing counts only if the signal has dipped below -hysteresis since the last
            // one.
            if (armed && previous < 0 && current >= 0) {
                // Sub-sample position of the upward crossing.
                const double at = double(i - 1) + double(-previous) / double(current - previous);
                if (crossings == 0)
                    firstCrossing = at;
                lastCrossing = at;
                ++crossings;
                armed = false;
            }
        }
        // A run with fewer than two crossings holds no full period and adds nothing.
        if (crossings >= 2) {
            periods += crossings - 1;
            span += lastCrossing - firstCrossing;
        }
    }
    // For a 1000 Hz tone at 48000 Hz, crossings fall 48 samples apart; 99 periods over 4752
    // samples give 99 * 48000 / 4752 = 1000.
    return span > 0.0 ? periods * rate / span : 0.0;
}

int peak(const QVector<qint16> &samples)
{
    return peakOf(samples.cbegin(), samples.cend());
}

} // namespace AudioProbe
