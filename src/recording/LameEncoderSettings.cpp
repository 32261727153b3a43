/*
 * Holds the MP3 dialog's three choice tables as function-local statics built on first use. It maps
 * a station record to list positions and back through ChoiceList's indexOfValue and valueOr. Load,
 * RangeValid and Store all treat mode 0 as CBR, where the first bitrate list stands for the
 * constant bitrate instead of the VBR minimum.
 */
#include "LameEncoderSettings.h"

const ChoiceList &LameEncoderSettings::BitrateModes()
{
    static const ChoiceList modes{{QStringLiteral("CBR (Constant BitRate)"), 0},
                                  {QStringLiteral("VBR (Variable BitRate)"), 1}};
    return modes;
}

const ChoiceList &LameEncoderSettings::Qualities()
{
    // Entries are in display order, not value order, so positions and values differ: position 0
    // holds value 5.
    static const ChoiceList qualities{{QStringLiteral("Normal"), 5},
                                      {QStringLiteral("Very High"), 0},
                                      {QStringLiteral("High"), 2},
                                      {QStringLiteral("Low"), 7}};
    return qualities;
}

const ChoiceList &LameEncoderSettings::Bitrates()
{
    static const ChoiceList bitrates({8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 312},
                                     QStringLiteral("%1 Kbps"));
    return bitrates;
}

LameEncoderSettings::Selection LameEncoderSettings::Load(const TStation &s)
{
    Selection shown;
    // indexOfValue yields -1 for a stored value the list lacks, which Store and RangeValid then
    // read as "use the stored value".
    shown.Mode = BitrateModes().indexOfValue(s.LameMP3_BitrateMode);
    shown.Quality = Qualities().indexOfValue(s.LameMP3_Quality);
    shown.MinBitrate = Bitrates().indexOfValue(s.LameMP3_BitrateMode == 0 ? s.Bitrate : s.LameMP3_Min_Bitrate);
    shown.MaxBitrate = Bitrates().indexOfValue(s.LameMP3_Max_Bitrate);
    return shown;
}

int LameEncoderSettings::ModeOf(const Selection &shown, const TStation &s)
{
    // An unselected mode list falls back to the record's mode, so an all -1 selection validates
    // and stores the record as it already is.
    return BitrateModes().valueOr(shown.Mode, s.LameMP3_BitrateMode);
}

bool LameEncoderSettings::RangeValid(const Selection &shown, const TStation &s)
{
    if (ModeOf(shown, s) == 0)
        return true;
    // Fallbacks take the VBR fields: a maximum selected as 128 with no minimum selected and a
    // stored minimum of 160 is invalid.
    return Bitrates().valueOr(shown.MaxBitrate, s.LameMP3_Max_Bitrate)
        >= Bitrates().valueOr(shown.MinBitrate, s.LameMP3_Min_Bitrate);
}

void LameEncoderSettings::Store(const Selection &shown, TStation &s)
{
    // Mode is stored first so the CBR test below sees the mode just chosen.
    s.LameMP3_BitrateMode = std::int16_t(ModeOf(shown, s));
    s.LameMP3_Quality = std::int16_t(Qualities().valueOr(shown.Quality, s.LameMP3_Quality));
    s.LameMP3_Min_Bitrate = Bitrates().valueOr(shown.MinBitrate, s.LameMP3_Min_Bitrate);
    s.LameMP3_Max_Bitrate = Bitrates().valueOr(shown.MaxBitrate, s.LameMP3_Max_Bitrate);
    // In CBR the first list's value goes to both LameMP3_Min_Bitrate and Bitrate; with nothing
    // selected there, both keep their stored values.
    if (s.LameMP3_BitrateMode == 0)
        s.Bitrate = Bitrates().valueOr(shown.MinBitrate, s.Bitrate);
}
