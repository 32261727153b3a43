#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Sees the PCM an encoder's writer feeds into a file, on that writer thread,
// so that whatever measures a file's audio needs no thread or wake-up of its
// own and never touches the capture. Its calls delay only the writer, which
// the ring lets lag.
class PcmTap
{
public:
    virtual ~PcmTap() = default;

    // Interleaved 16-bit frames in host order on their way into the file;
    // `capturedUs`: when the first was captured (microseconds since the
    // epoch), once the capture has timed it.
    virtual void take(const std::int16_t *samples, std::size_t frames, std::optional<std::int64_t> capturedUs) = 0;
    // The file's input ended: nothing more comes. Called before the
    // encoder's account turns final.
    virtual void finish() = 0;
};
