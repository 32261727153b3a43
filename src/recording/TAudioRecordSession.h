#pragma once

#include "platform/AudioBackend.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// Runtime state of one logger's recording. The strings describe the most
// recent recording and stay after it stops.
struct TAudioRecordSession
{
    QString EncoderName;
    QString Command;
    QString Filename;
    QString FilenameDB;
    int Rate = 0; // of the capture the file is fed from
    int Channels = 0;
    std::uint32_t Duration = 0; // whole seconds of audio fed to the encoder
    QDateTime Start_At;
    std::int32_t DBUpdateCount = 0;
    AudioBackend::Handle RecordHandle = 0;
    AudioBackend::Handle EncodeHandle = 0;
};
