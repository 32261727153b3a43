#pragma once

#include "app/TStation.h"
#include "recording/ChoiceList.h"

// The AAC encoder's choices of a logger: the tables its dialog offers and how
// a logger's record maps onto the dialog's lists and back.
class AacEncoderSettings
{
public:
    // Positions in the three lists; -1 where nothing is selected.
    struct Selection
    {
        int Profile = -1;
        int BitrateMode = -1;
        int Bitrate = -1;
    };

    static const ChoiceList &Profiles();
    // The stored mode is the position: "CBR" 0, "VBR 1" to "VBR 5" 1 to 5.
    static const ChoiceList &BitrateModes();
    static const ChoiceList &Bitrates();

    // A value no list holds selects nothing.
    static Selection Load(const TStation &station);
    // A list without a selection keeps its stored value.
    static void Store(const Selection &shown, TStation &station);
};
