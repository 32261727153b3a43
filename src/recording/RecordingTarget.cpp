#include "RecordingTarget.h"

#include "recording/AudioUtils.h"
#include "recording/RecordingName.h"

#include <QDir>
#include <QFileInfo>

QString RecordingTarget::kiloHertz(int rate)
{
    return QString::number(rate / 1000.0, 'g', 6);
}

QString RecordingTarget::encoderCommand(const TStation &s, const QString &filename)
{
    if (s.Encoder == 1) {
        return QStringLiteral("fdkaac --silent -b %1 --ignorelength -R --raw-channels %2 --raw-rate %3 "
                              "--raw-format S16B - -o \"%4\"")
            .arg(s.Bitrate)
            .arg(s.RecordChannels)
            .arg(s.RecordFreq)
            .arg(filename);
    }
    // Raw input carries no rate: without -s the encoder assumes 44.1 kHz.
    const QString mode = s.RecordChannels == 1 ? QStringLiteral("m") : QStringLiteral("j");
    if (s.LameMP3_BitrateMode != 0) {
        return QStringLiteral("lame -r -s %1 -q %2 -v -b %3 -B %4 -m %5 --quiet - \"%6\"")
            .arg(kiloHertz(s.RecordFreq))
            .arg(s.LameMP3_Quality)
            .arg(s.LameMP3_Min_Bitrate)
            .arg(s.LameMP3_Max_Bitrate)
            .arg(mode, filename);
    }
    return QStringLiteral("lame -r -s %1 -q %2 -b %3 -m %4 - \"%5\"")
        .arg(kiloHertz(s.RecordFreq))
        .arg(s.LameMP3_Quality)
        .arg(s.Bitrate)
        .arg(mode, filename);
}

RecordingTarget RecordingTarget::Build(int logger, const TStation &s, int folderMode, const QDateTime &startAt)
{
    RecordingTarget t;
    if (!AudioUtils::isKnownEncoder(s.Encoder))
        return t;
    t.EncoderName = AudioUtils::EncoderNames().at(s.Encoder);
    const QString extension = AudioUtils::EncoderExtensions().at(s.Encoder);

    const bool daily = folderMode == 0;
    const QString dateName = RecordingName::dateFolder(startAt.date(), daily);
    t.DateFolder = s.RecordFolder + QLatin1Char('/') + dateName;
    if (!QFileInfo::exists(t.DateFolder))
        QDir().mkdir(t.DateFolder);

    const QString base = RecordingName::baseName(logger, startAt, daily);
    QString name = base + extension;
    for (int counter = 2; QFileInfo::exists(t.DateFolder + QLatin1Char('/') + name); ++counter)
        name = QStringLiteral("%1-%2%3").arg(base).arg(counter).arg(extension);

    t.FilenameDB = dateName + QLatin1Char('/') + name;
    t.Filename = t.DateFolder + QLatin1Char('/') + name;
    t.Command = encoderCommand(s, t.Filename);
    return t;
}
