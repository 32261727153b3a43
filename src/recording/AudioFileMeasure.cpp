/*
 * Measures a finished recording by decoding it in an external ffmpeg process and counting the
 * bytes it writes. It also hashes the file's bytes with SHA-256. Both functions return an empty
 * result on any failure, without saying why.
 */
#include "AudioFileMeasure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

std::optional<qint64> AudioFileMeasure::decodedFrames(const QString &path)
{
    // One unsigned byte per frame (a mono mix), so the count needs no arithmetic
    // and the pipe carries as little as it can.
    QProcess ffmpeg;
    // With stdin and stderr sent to the null device, ffmpeg cannot wait on input, and its messages
    // cannot fill a pipe nobody reads.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    // The "file:" prefix makes ffmpeg open the path as a plain file even when it contains a colon.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                  QStringLiteral("file:") + path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_u8"),
                  QStringLiteral("-f"), QStringLiteral("u8"), QStringLiteral("pipe:1")});
    if (!ffmpeg.waitForStarted())
        return std::nullopt;
    qint64 frames = 0;
    // Stdout is drained while ffmpeg runs, so the pipe never fills and stalls it. The one-second
    // wait lets the loop recheck the state.
    while (ffmpeg.state() != QProcess::NotRunning) {
        ffmpeg.waitForReadyRead(1000);
        frames += ffmpeg.readAllStandardOutput().size();
    }
    // Collects bytes that arrived between the last read and the process ending.
    frames += ffmpeg.readAllStandardOutput().size();
    // A crash or a non-zero exit discards the count, even though bytes were read.
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return std::nullopt;
    return frames;
}

QString AudioFileMeasure::sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole file through the open device; a read error gives an empty string
    // rather than a partial hash.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}
