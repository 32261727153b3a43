#pragma once

#include "platform/AudioBackend.h"

#include <QMap>
#include <QStringList>

// An audio backend in memory, for the engine's logic: devices, inputs, channels
// and encoders whose behaviour a test sets, and a record of every call.
class FakeAudioBackend : public AudioBackend
{
public:
    struct Device
    {
        QString name;
        bool isDefault = false;
        QList<AudioInputInfo> inputs;
        bool initFails = false;
        bool startFails = false;
    };
    struct Encoder
    {
        Handle channel = 0;
        QString command;
        std::uint32_t flags = 0;
        bool active = true;
        EncodeNotify notify;
        std::uint64_t lostFrames = 0;
        // What encodeAccount() answers: frames at the channel's rate since the
        // start by the clock while it runs, final once stopped or dead.
        EncodeAccount account;
        int rate = 0;
    };

    QList<Device> devices;
    std::uint32_t versionNumber = 0x02040000;
    int encodeFailCode = 0; // non-zero: encodeStart fails with it
    bool encodersDieAtOnce = false; // each encoder's program ends as soon as it starts
    QStringList calls;
    bool metering = true;

    QMap<Handle, std::uint32_t> levels;
    QMap<Handle, ChannelStatus> channelStates;
    QMap<Handle, Encoder> encoders;
    // The taps encodeStart() was given, for a test to feed; each is told the
    // end of its input when its encoder's account turns final.
    QMap<Handle, std::shared_ptr<PcmTap>> taps;

    // The encoder program ends by itself: inactive and reported as a backend would.
    void killEncoder(Handle encoder);
    // The channel's source or server goes away, and comes back after a gap.
    void loseChannel(Handle channel, ChannelHealth why = ChannelHealth::SourceLost);
    void restoreChannel(Handle channel, std::int64_t gapMs);

    std::uint32_t version() const override { return versionNumber; }
    QList<AudioDeviceInfo> recordDevices() override;
    bool recordInit(int device) override;
    bool recordSetDevice(int device) override;
    QList<AudioInputInfo> recordInputs() override;
    bool recordFree() override;
    Handle recordStart(int rate, int channels) override;
    bool channelIsActive(Handle channel) const override { return channelStatus(channel).health == ChannelHealth::Running; }
    ChannelStatus channelStatus(Handle channel) const override { return channelStates.value(channel); }
    std::uint32_t channelGetLevel(Handle channel) const override { return levels.value(channel, 0); }
    bool channelStop(Handle channel) override;
    void setMetering(bool on) override { metering = on; }
    Handle encodeStart(Handle channel, const QString &commandLine, std::uint32_t flags,
                       std::shared_ptr<PcmTap> tap = nullptr) override;
    bool encodeSetNotify(Handle encoder, EncodeNotify notify) override;
    bool encodeIsActive(Handle encoder) const override;
    bool encodeStop(Handle encoder) override;
    bool encodeStopAt(Handle encoder, std::int64_t capturedMs) override;
    std::uint64_t encodeLostFrames(Handle encoder) const override { return encoders.value(encoder).lostFrames; }
    EncodeAccount encodeAccount(Handle encoder) const override;
    int errorGetCode() const override { return m_error; }

private:
    // Ends the encoder's account where the clock stands.
    void settle(Handle encoder);

    QMap<Handle, int> m_rates;
    int m_current = -1;
    QMap<int, bool> m_initialised;
    Handle m_next = 100;
    int m_error = 0;
};
