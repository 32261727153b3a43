/*
 * One logger's settings as a plain aggregate: every number starts at zero, every flag at false and
 * every string empty until the values are filled in.
 */
#pragma once

#include <QString>

#include <cstdint>

// Settings and station identity of one logger.
struct TStation
{
    bool Active = false;
    std::uint32_t TypeId = 0;
    std::uint32_t RegionId = 0;
    QString StationName;
    QString RecordDeviceName;
    QString RecordInputName;
    std::int32_t RecordDeviceID = 0;
    std::int32_t RecordInput = 0;
    std::int32_t RecordFreq = 0;
    std::int32_t RecordChannels = 0;
    QString RecordFolder;
    std::int16_t Encoder = 0;
    std::int32_t Bitrate = 0;
    std::int32_t FDKAAC_Profile = 0;
    std::int16_t FDKAAC_BitrateMode = 0;
    std::int16_t LameMP3_BitrateMode = 0;
    std::int16_t LameMP3_Quality = 0;
    std::int32_t LameMP3_Min_Bitrate = 0;
    std::int32_t LameMP3_Max_Bitrate = 0;
};
