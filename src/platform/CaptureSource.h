#pragma once

#include "AudioBackend.h"

#include <QList>
#include <QString>

#include <optional>

// A PulseAudio source as capture device: monitors included, so the monitor of a
// sink can be recorded like any input.
struct CaptureSource
{
    QString name;        // the server's name, which the capture connects to
    QString description; // what the user sees
    bool isDefault = false;
    QList<AudioInputInfo> ports;

    // The server's sources in its order; nothing when it cannot be reached in time.
    static std::optional<QList<CaptureSource>> list();
};
