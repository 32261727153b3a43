/*
 * Works out where a new recording goes and how its encoder is started: the date folder, a file
 * name no existing file holds, the name relative to the record folder and the AAC or MP3 command
 * line. Build() ties these together, and isRecordingName() matches the same name form.
 */
#include "RecordingTarget.h"

#include "recording/AudioUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString RecordingTarget::kiloHertz(int rate)
{
    // Six significant digits with 'g' drop trailing zeros: 48000 gives "48", 22050 gives "22.05".
    return QString::number(rate / 1000.0, 'g', 6);
}

QString RecordingTarget::encoderCommand(const TStation &s, const QString &filename)
{
    // Encoder 1 takes raw big-endian 16-bit PCM on standard input; any other index gets the MP3
    // encoder's line.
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
    // A nonzero bitrate mode gives variable bitrate between the minimum and maximum, zero the
    // fixed Bitrate; the path goes in the multi-argument arg() last, so a % in it is never taken
    // as a marker.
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

QString RecordingTarget::dateName(const QDate &day, int folderMode)
{
    return day.toString(folderMode == 0 ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM"));
}

bool RecordingTarget::isRecordingName(const QString &name, int logger, const QDate &day, int folderMode)
{
    // The form Build() gives: logger, [day,] time, an optional counter, an encoder's extension.
    QStringList extensions;
    for (const QString &extension : AudioUtils::EncoderExtensions())
        extensions.append(QRegularExpression::escape(extension));
    const QString dayPart = folderMode == 0 ? QString() : day.toString(QStringLiteral("dd_"));
    // Extensions are escaped, since their dots would match any character; for logger 2 in a month
    // folder on the 7th the form begins "^2_07_".
    const QRegularExpression form(QStringLiteral("^%1_%2\\d\\d-\\d\\d-\\d\\d(-\\d+)?(%3)$")
                                      .arg(logger)
                                      .arg(dayPart, extensions.join(u'|')));
    return form.match(name).hasMatch();
}

RecordingTarget RecordingTarget::Build(int logger, const TStation &s, int folderMode, const QDateTime &startAt)
{
    RecordingTarget t;
    // An unknown index leaves every field empty and creates no folder.
    if (!AudioUtils::isKnownEncoder(s.Encoder))
        return t;
    t.EncoderName = AudioUtils::EncoderNames().at(s.Encoder);
    const QString extension = AudioUtils::EncoderExtensions().at(s.Encoder);

    const bool daily = folderMode == 0;
    const QString dateName = RecordingTarget::dateName(startAt.date(), folderMode);
    t.DateFolder = s.RecordFolder + QLatin1Char('/') + dateName;
    // mkdir makes only the date folder itself, not a missing record folder above it.
    if (!QFileInfo::exists(t.DateFolder))
        QDir().mkdir(t.DateFolder);

    // Every hourly file of a month would share its name with the same hour of
    // every other day, so month folders name the day too.
    const QString time = startAt.toString(daily ? QStringLiteral("HH-mm-ss") : QStringLiteral("dd_HH-mm-ss"));
    QString base = QStringLiteral("%1_%2").arg(logger).arg(time);
    QString name = base + extension;
    // The first free name wins: with the plain name taken it tries "-2", then "-3", the counters
    // parse() accepts.
    for (int counter = 2; QFileInfo::exists(t.DateFolder + QLatin1Char('/') + name); ++counter)
        name = QStringLiteral("%1-%2%3").arg(base).arg(counter).arg(extension);

    t.FilenameDB = dateName + QLatin1Char('/') + name;
    t.Filename = t.DateFolder + QLatin1Char('/') + name;
    t.Command = encoderCommand(s, t.Filename);
    return t;
}
