#pragma once

#include <QString>
#include <QStringList>

#include <array>

// Constant tables of devices and encoders, and the small conversions around them.
class AudioUtils
{
public:
    static constexpr std::array<int, 4> SampleRates{22050, 32000, 44100, 48000};
    static const QStringList &ChannelTitles();
    static const QStringList &EncoderNames();
    static const QStringList &EncoderTitles();
    static const QStringList &EncoderExtensions();

    static int IndexOfSampleRate(int rate);
    static QString ChannelsText(int channels);

    static bool isKnownEncoder(int encoder) { return encoder == 0 || encoder == 1; }
    // The title of an encoder index; empty for an index no table holds.
    static QString EncoderTitle(int encoder);
};
