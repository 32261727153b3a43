#include "ClipSilence.h"

#include "recording/GapMap.h"

#include <QDir>
#include <QMap>
#include <QProcess>

#include <cmath>

namespace {

// Samples in a frame: AAC's 1024; MP3's 1152, or 576 at the lower rates of MPEG-2.
int frameSamples(const ClipPlan::Format &format)
{
    if (format.Codec == QStringLiteral("aac"))
        return 1024;
    return format.Rate >= 32000 ? 1152 : 576;
}

// Longer silence is this much over and over: encoding hours of it would hold
// a clip up for most of a minute and take a core the recording needs.
constexpr double BlockSeconds = 30;

} // namespace

QList<ClipPlan::Piece> ClipSilence::filled(const ClipPlan::Layout &layout, const QString &folder)
{
    const ClipPlan::Format format = ClipPlan::probe(layout.Pieces.first().File);
    const bool aac = format.Codec == QStringLiteral("aac");
    if (format.Rate <= 0 || format.Channels <= 0 || (!aac && format.Codec != QStringLiteral("mp3")))
        return {};
    const double frameSeconds = double(frameSamples(format)) / format.Rate;
    const auto block = qint64(BlockSeconds / frameSeconds);

    // Rounded gap by gap, many short gaps would let the clip's time drift.
    QList<qint64> frames;
    double owed = 0;
    for (const ClipGap &gap : layout.Gaps) {
        owed += double(gap.ms()) / 1000.0;
        frames.append(std::llround(owed / frameSeconds));
        owed -= double(frames.last()) * frameSeconds;
    }

    // A file for each length, all from one ffmpeg; -frames counts the
    // encoder's packets, so each holds just so many frames.
    QMap<qint64, QString> files;
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("anullsrc=r=%1:cl=%2c").arg(format.Rate).arg(format.Channels)};
    for (const qint64 count : frames) {
        for (const qint64 length : {count < block ? 0 : block, count % block}) {
            if (length == 0 || files.contains(length))
                continue;
            const QString file = QDir(folder).filePath(QStringLiteral("silence-%1.%2").arg(length).arg(aac ? "m4a" : "mp3"));
            files.insert(length, file);
            arguments << QStringLiteral("-map") << QStringLiteral("0:a") << QStringLiteral("-c:a")
                      << (aac ? QStringLiteral("aac") : QStringLiteral("libmp3lame"));
            if (format.BitRate > 0)
                arguments << QStringLiteral("-b:a") << QString::number(format.BitRate);
            arguments << QStringLiteral("-frames:a") << QString::number(length) << QStringLiteral("-f")
                      << (aac ? QStringLiteral("ipod") : QStringLiteral("mp3")) << file;
        }
    }
    if (!files.isEmpty()) {
        QProcess ffmpeg;
        ClipPlan::endsWithThisProcess(ffmpeg);
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.setStandardOutputFile(QProcess::nullDevice());
        ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
            return {};
    }

    QList<ClipPlan::Piece> pieces;
    const auto add = [&](const ClipPlan::Piece &piece) {
        // Across a gap too short for a frame, a file's stretches join up again.
        const double join = double(GapMap::toleranceMs) / 1000.0;
        if (!pieces.isEmpty() && pieces.last().File == piece.File && std::abs(pieces.last().To - piece.From) < join)
            pieces.last().To = piece.To;
        else
            pieces.append(piece);
    };
    const auto addSilence = [&](qsizetype gap) {
        QDateTime at = layout.Gaps.at(gap).From;
        for (qint64 left = frames.at(gap); left > 0;) {
            const qint64 length = left % block ? left % block : block;
            add({files.value(length), 0, double(length) * frameSeconds, at, {}});
            at = at.addMSecs(std::llround(double(length) * frameSeconds * 1000));
            left -= length;
        }
    };
    qsizetype next = 0;
    for (const ClipPlan::Piece &piece : layout.Pieces) {
        for (; next < layout.Gaps.size() && layout.Gaps.at(next).From < piece.Start; ++next)
            addSilence(next);
        add(piece);
    }
    for (; next < layout.Gaps.size(); ++next)
        addSilence(next);
    return pieces;
}
