/*
 * Holds fixed tables of channel and encoder names, titles and file extensions, each a static built
 * once. The encoder tables share index 0 for MP3 and 1 for AAC, the only indexes isKnownEncoder
 * accepts.
 */
#include "AudioUtils.h"

const QStringList &AudioUtils::ChannelTitles()
{
    static const QStringList titles{QStringLiteral("1 (Mono)"), QStringLiteral("2 (Stereo)")};
    return titles;
}

const QStringList &AudioUtils::EncoderNames()
{
    static const QStringList names{QStringLiteral("mp3"), QStringLiteral("aac")};
    return names;
}

const QStringList &AudioUtils::EncoderTitles()
{
    static const QStringList titles{QStringLiteral("MP3 Lame"), QStringLiteral("AAC Fraunhoffer")};
    return titles;
}

const QStringList &AudioUtils::EncoderExtensions()
{
    static const QStringList extensions{QStringLiteral(".mp3"), QStringLiteral(".m4a")};
    return extensions;
}

int AudioUtils::IndexOfSampleRate(int rate)
{
    // Linear search: 44100 gives 2, and a rate not in the table gives -1.
    for (std::size_t i = 0; i < SampleRates.size(); ++i) {
        if (SampleRates[i] == rate)
            return int(i);
    }
    return -1;
}

QString AudioUtils::ChannelsText(int channels)
{
    if (channels == 2)
        return QStringLiteral("Stereo");
    if (channels == 1)
        return QStringLiteral("Mono");
    // Any other count is shown as a number, e.g. 6 gives "6 channels".
    return QStringLiteral("%1 channels").arg(channels);
}

QString AudioUtils::EncoderTitle(int encoder)
{
    // The check keeps at() from seeing an index outside the tables.
    return isKnownEncoder(encoder) ? EncoderTitles().at(encoder) : QString();
}
