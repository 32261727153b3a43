#pragma once

#include "ClipPlan.h"

#include <QList>
#include <QString>

// Silence in a clip's own format for the stretches of its range that no
// recording covers: whole frames of the recordings' codec, so the recordings
// are joined to it as they are, without encoding them again; in each gap as
// many frames as keep the clip's time nearest the clock's.
class ClipSilence
{
public:
    // The pieces of `layout` in time order with silence, made in `folder`, in
    // each gap; empty when the silence could not be made.
    static QList<ClipPlan::Piece> filled(const ClipPlan::Layout &layout, const QString &folder);
};
