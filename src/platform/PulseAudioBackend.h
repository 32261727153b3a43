#pragma once

#include "AudioBackend.h"

#include <QString>

#include <chrono>
#include <future>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CaptureChannel;
class CaptureTimeline;
class EncoderProcess;

// The audio layer over PulseAudio: devices are the server's sources, each
// capture channel runs on a thread of its own into a ring, and each encoder is
// a child process fed from that ring by a writer thread of its own. A channel
// whose source or server goes away keeps its handle and reconnects by itself;
// channelStatus() tells how it stands. No call waits for an encoder to finish
// its file, nor for a capture to end, except the destructor.
//
// Threads: the device calls (record*) from one thread at a time, which may be
// another than the one making the channel and encoder calls; both may run at
// once. The encoder notify callback comes from a writer thread.
class PulseAudioBackend final : public AudioBackend
{
public:
    // Encoder programs are looked for in programFolder first, then along PATH;
    // an empty folder means the running executable's.
    explicit PulseAudioBackend(const QString &programFolder = QString());
    // Ends every capture and lets every encoder finish its file (bounded).
    ~PulseAudioBackend() override;

    PulseAudioBackend(const PulseAudioBackend &) = delete;
    PulseAudioBackend &operator=(const PulseAudioBackend &) = delete;

    std::uint32_t version() const override;

    QList<AudioDeviceInfo> recordDevices() override;
    bool recordInit(int device) override;
    bool recordSetDevice(int device) override;
    QList<AudioInputInfo> recordInputs() override;
    bool recordFree() override;

    Handle recordStart(int rate, int channels) override;
    bool channelIsActive(Handle channel) const override;
    ChannelStatus channelStatus(Handle channel) const override;
    std::uint32_t channelGetLevel(Handle channel) const override;
    bool channelStop(Handle channel) override;
    void setMetering(bool on) override;

    Handle encodeStart(Handle channel, const QString &commandLine, std::uint32_t flags,
                       std::shared_ptr<PcmTap> tap = nullptr) override;
    bool encodeSetNotify(Handle encoder, EncodeNotify notify) override;
    bool encodeIsActive(Handle encoder) const override;
    bool encodeStop(Handle encoder) override;
    bool encodeStopAt(Handle encoder, std::int64_t capturedMs) override;
    // How far from where the capture stands encodeStopAt() still places an end.
    static constexpr std::int64_t stopReachMs = 3000;

    int errorGetCode() const override;

    QString programFolder() const { return m_programFolder; }
    // Frames the encoder skipped because it fell further behind than the ring holds.
    std::uint64_t encodeLostFrames(Handle encoder) const override;
    EncodeAccount encodeAccount(Handle encoder) const override;

    // Accounts of finished encoders kept for encodeAccount().
    static constexpr std::size_t keptAccounts = 64;

private:
    struct Channel
    {
        std::unique_ptr<CaptureChannel> capture;
        int device = -1;
        // Where the last encoder on it stopped: the capture's position at the
        // stop, or for an encoder that had died, where its feeding ended.
        std::optional<std::uint64_t> stoppedAt;
    };
    struct Encoder
    {
        std::unique_ptr<EncoderProcess> process;
        Handle channel = 0;
        bool autoFree = false;
        std::shared_ptr<const CaptureTimeline> timeline;
        // The first frame's time once no later anchor can change it.
        mutable std::optional<std::int64_t> firstSampleMs;
    };

    static EncodeAccount accountOf(const Encoder &encoder);
    // Ends the encoder at the frame captured at `capturedMs`, or where the
    // capture stands when that is not known or out of reach.
    bool endEncode(Handle encoder, std::optional<std::int64_t> capturedMs);
    std::optional<std::uint64_t> frameCapturedAt(const Encoder &encoder, std::int64_t capturedMs) const;
    void stopEncoder(std::map<Handle, Encoder>::iterator encoder,
                     std::optional<std::uint64_t> at = std::nullopt);
    void stopChannel(std::map<Handle, Channel>::iterator channel, bool withAllEncoders);
    void dropFinishedEncoders();
    void finishStoppedEncoders();

    // Guards the maps below; never held while waiting on the server.
    mutable std::mutex m_mutex;
    // Captures being ended by threads of their own.
    std::vector<std::future<void>> m_stopping;

    QString m_programFolder;
    std::map<int, QString> m_devices; // initialised devices and their source names
    int m_current = -1;
    bool m_metering = true;
    std::map<Handle, Channel> m_channels;
    std::map<Handle, Encoder> m_encoders;
    std::map<Handle, Encoder> m_stopped; // finishing their files
    std::map<Handle, EncodeAccount> m_finished; // the latest finished ones' accounts
    Handle m_nextHandle = 1;
};
