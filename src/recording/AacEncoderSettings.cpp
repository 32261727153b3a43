/*
 * Maps a station's AAC profile, bitrate mode and bitrate onto positions in three fixed choice
 * lists and back. Each table is a function-local static, built on its first call and shared by
 * every later call. Load turns stored values into positions with indexOfValue, so a value missing
 * from a table becomes -1. Store turns positions back with valueOr, so a position of -1 or one
 * past the end leaves that stored field as it was.
 */
#include "AacEncoderSettings.h"

const ChoiceList &AacEncoderSettings::Profiles()
{
    static const ChoiceList profiles{{QStringLiteral("MPEG-4 AAC LC"), 2},
                                     {QStringLiteral("MPEG-4 HE-AAC (SBR)"), 5},
                                     {QStringLiteral("MPEG-4 HE-AAC v2 (SBR+PS)"), 29},
                                     {QStringLiteral("MPEG-4 AAC LD"), 23},
                                     {QStringLiteral("MPEG-4 AAC ELD"), 39},
                                     {QStringLiteral("MPEG-2 AAC LC"), 129},
                                     {QStringLiteral("MPEG-2 HE-AAC (SBR)"), 132},
                                     {QStringLiteral("MPEG-2 HE-AAC v2 (SBR+PS)"), 156}};
    return profiles;
}

const ChoiceList &AacEncoderSettings::BitrateModes()
{
    static const ChoiceList modes{{QStringLiteral("CBR"), 0},   {QStringLiteral("VBR 1"), 1},
                                  {QStringLiteral("VBR 2"), 2}, {QStringLiteral("VBR 3"), 3},
                                  {QStringLiteral("VBR 4"), 4}, {QStringLiteral("VBR 5"), 5}};
    return modes;
}

const ChoiceList &AacEncoderSettings::Bitrates()
{
    // Built from bare numbers, each title formatted from its value: 64 becomes "64 Kbps" and
    // carries 64.
    static const ChoiceList bitrates({24, 32, 48, 56, 64, 128, 256}, QStringLiteral("%1 Kbps"));
    return bitrates;
}

AacEncoderSettings::Selection AacEncoderSettings::Load(const TStation &s)
{
    Selection shown;
    // For example, a stored profile of 29 gives position 2, while 30 gives -1.
    shown.Profile = Profiles().indexOfValue(s.FDKAAC_Profile);
    shown.BitrateMode = BitrateModes().indexOfValue(s.FDKAAC_BitrateMode);
    shown.Bitrate = Bitrates().indexOfValue(s.Bitrate);
    return shown;
}

void AacEncoderSettings::Store(const Selection &shown, TStation &s)
{
    s.FDKAAC_Profile = Profiles().valueOr(shown.Profile, s.FDKAAC_Profile);
    // The cast narrows to the record's 16-bit field; the table's values are 0 to 5, and the
    // fallback already came from that field.
    s.FDKAAC_BitrateMode = std::int16_t(BitrateModes().valueOr(shown.BitrateMode, s.FDKAAC_BitrateMode));
    s.Bitrate = Bitrates().valueOr(shown.Bitrate, s.Bitrate);
}
