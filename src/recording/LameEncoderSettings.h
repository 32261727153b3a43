#pragma once

#include "app/TStation.h"
#include "recording/ChoiceList.h"

// The MP3 encoder's choices of a logger: the tables its dialog offers and how
// a logger's record maps onto the dialog's lists and back.
class LameEncoderSettings
{
public:
    // Positions in the four lists; -1 where nothing is selected.
    struct Selection
    {
        int Mode = -1;
        int Quality = -1;
        int MinBitrate = -1;
        int MaxBitrate = -1;
    };

    static const ChoiceList &BitrateModes();
    static const ChoiceList &Qualities();
    static const ChoiceList &Bitrates();

    // What the lists show for a record: in CBR the first list shows the
    // constant bitrate, in VBR the minimum. A value no list holds selects nothing.
    static Selection Load(const TStation &station);
    // The mode a selection stands for: the selected one, else the stored one.
    static int ModeOf(const Selection &shown, const TStation &station);
    // CBR is always valid; VBR needs a maximum not below the minimum. A list
    // without a selection counts with the value it keeps.
    static bool RangeValid(const Selection &shown, const TStation &station);
    // Mode, quality, minimum and maximum, then in CBR the constant bitrate
    // from the first list. A list without a selection keeps its stored value.
    static void Store(const Selection &shown, TStation &station);
};
