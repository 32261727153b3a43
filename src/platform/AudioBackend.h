#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PcmTap;

// A capture device as the audio server lists it.
struct AudioDeviceInfo
{
    QString name;
    bool isDefault = false;
};

// An input (port) of a capture device.
struct AudioInputInfo
{
    QString name;
    bool switchedOff = false;
};

// Error codes answered by AudioBackend::errorGetCode(). The program only shows them.
enum AudioError : int {
    AudioOk = 0,
    AudioErrorFileOpen = 2,  // encoder program missing or not executable
    AudioErrorHandle = 5,    // no such channel or encoder
    AudioErrorFormat = 6,    // rate or channel count the source cannot deliver
    AudioErrorInit = 8,      // device not initialised
    AudioErrorAlready = 14,  // device already initialised
    AudioErrorDevice = 23,   // no such device
    AudioErrorServer = 40,   // audio server unreachable
    AudioErrorUnknown = -1,
};

// Flags of encodeStart().
enum AudioEncodeFlag : std::uint32_t {
    EncodeNoHead = 0x1,       // raw PCM, no wave header (always the case here)
    EncodeFloatTo16 = 0x4,    // kept for the command flags' sake; capture is 16-bit already
    EncodeBigEndian = 0x10,   // feed the encoder big-endian samples
    EncodeAutoFree = 0x40000, // encoder goes with its channel
    EncodeUnicode = 0x80000000,
    // Start at the sample where this channel's previous encoder was stopped,
    // so consecutive files join without a gap or an overlap.
    EncodeContinue = 0x100,
};

// How a capture channel stands. A channel whose source or audio server went
// away keeps its handle and its ring and reconnects by itself.
enum class ChannelHealth { Running, SourceLost, ServerLost, Stopped };

struct ChannelStatus
{
    ChannelHealth health = ChannelHealth::Stopped;
    std::uint32_t interruptions = 0; // losses since the capture started
    std::int64_t lastGapMs = 0;      // length of the latest loss that has ended
};

// What an encoder's file holds, as its feeding counted it.
struct EncodeAccount
{
    // Frames fed to the encoder: up to the stop position once stopped, up to
    // what it read for one that died.
    std::uint64_t frames = 0;
    // Frames it never got because it fell a whole ring behind, and where:
    // [frame offset within the file, frame count].
    std::uint64_t lostFrames = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lost;
    // Wall-clock time (ms since the epoch) its first frame was captured, from
    // the capture's own timing; nothing until the capture has timed a block.
    std::optional<std::int64_t> firstSampleMs;
    // Stopped (or dead) and fed to the end: the figures are final.
    bool final = false;

    bool operator==(const EncodeAccount &other) const = default;
};

// Status numbers reported through the encoder notify callback.
enum AudioEncodeStatus : int {
    EncodeStatusDied = 1, // the encoder program ended by itself
};

// The operations the recording engine needs from an audio library: devices and
// their inputs, capture channels with level readings, and external encoders fed
// from a capture channel. The device-selection calls follow a "current device"
// model. Every call is made from the main thread; the notify callback is called
// from a backend thread.
class AudioBackend
{
public:
    using Handle = std::uint32_t;
    using EncodeNotify = std::function<void(Handle encoder, int status)>;

    virtual ~AudioBackend() = default;

    // High 16 bits 0x0204 mean the interface version the program was written for.
    virtual std::uint32_t version() const = 0;

    virtual QList<AudioDeviceInfo> recordDevices() = 0;
    virtual bool recordInit(int device) = 0;
    virtual bool recordSetDevice(int device) = 0;
    virtual QList<AudioInputInfo> recordInputs() = 0; // of the current device
    virtual bool recordFree() = 0;                    // frees the current device

    // Starts capturing the current device as signed 16-bit interleaved PCM; 0 on failure.
    virtual Handle recordStart(int rate, int channels) = 0;
    // Running: delivering audio now.
    virtual bool channelIsActive(Handle channel) const = 0;
    virtual ChannelStatus channelStatus(Handle channel) const = 0;
    // Highest peak since the previous reading, or that reading again when no
    // audio came since: low 16 bits left, high 16 bits right (same for mono),
    // 0..32768. Meant for one reader.
    virtual std::uint32_t channelGetLevel(Handle channel) const = 0;
    // Whether meters on screen show the levels: the readings then follow the
    // audio within 40 ms; otherwise the captures may deliver a second at a
    // time, which wakes the audio server and the program far less. Applies
    // to running captures and later ones. On at first.
    virtual void setMetering(bool on) = 0;
    virtual bool channelStop(Handle channel) = 0;

    // Starts the command line as a child process fed with the channel's PCM; 0 on failure.
    // `tap`, when given, sees every block the encoder is fed, on the thread feeding it.
    virtual Handle encodeStart(Handle channel, const QString &commandLine, std::uint32_t flags,
                               std::shared_ptr<PcmTap> tap = nullptr) = 0;
    virtual bool encodeSetNotify(Handle encoder, EncodeNotify notify) = 0;
    virtual bool encodeIsActive(Handle encoder) const = 0;
    // Ends the encoder's input where the capture stands and lets it finish
    // its file without waiting for it. For an encoder that died, the input
    // ends where it was fed up to, so an EncodeContinue start carries on from
    // there.
    virtual bool encodeStop(Handle encoder) = 0;
    // encodeStop, with the input ending on the first frame captured at or
    // after `capturedMs` (ms since the epoch), waited for if it is still to
    // come, but never before what the encoder was already given. Where the
    // capture's timing puts that frame further than a few seconds from where
    // the capture stands (the clock was set meanwhile), it ends there instead.
    virtual bool encodeStopAt(Handle encoder, std::int64_t capturedMs) = 0;
    // Frames the encoder never got because it fell a whole ring behind.
    virtual std::uint64_t encodeLostFrames(Handle encoder) const = 0;
    // The encoder's account, also after encodeStop() (kept for the latest
    // stopped encoders). Never waits on an audio thread.
    virtual EncodeAccount encodeAccount(Handle encoder) const = 0;

    // Code of the calling thread's last failure.
    virtual int errorGetCode() const = 0;
};
