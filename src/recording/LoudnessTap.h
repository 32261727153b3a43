#pragma once

#include "platform/PcmTap.h"
#include "recording/LoudnessMeter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Measures the loudness of one file's audio as its encoder's writer feeds it,
// and cuts it into clock minutes by the capture's own timing, so a minute
// split by the hourly cut or a stop is measured in each file. What it measured
// is taken from the main thread: the minutes ended so far, the latest
// short-term loudness and highest peak (for the alerts), and the file's
// figures once its input ended.
//
// Threads: take() and finish() on the writer thread; the rest from any thread.
class LoudnessTap final : public PcmTap
{
public:
    struct Minute
    {
        std::int64_t startMs = 0; // ms since the epoch, on a whole minute
        LoudnessMeter::Figures figures;
    };

    // Nothing when the meter's state cannot be created.
    static std::shared_ptr<LoudnessTap> create(int rate, int channels, bool truePeak);

    void take(const std::int16_t *samples, std::size_t frames, std::optional<std::int64_t> capturedUs) override;
    void finish() override;

    bool measuresTruePeak() const { return m_truePeak; }
    // The minutes that ended since the last call, in order.
    std::vector<Minute> takeMinutes();
    // The file's figures, once its input ended; nothing before.
    std::optional<LoudnessMeter::Figures> file() const;
    bool isFinished() const;
    // The latest short-term loudness (LUFS); nothing while silent.
    std::optional<double> shortTerm() const;
    // The highest peak (dBTP when measured, else dBFS) of what was fed since
    // the last call; nothing when it was all silent.
    std::optional<double> takePeak();

private:
    explicit LoudnessTap(std::unique_ptr<LoudnessMeter> meter);
    void endMinute(); // writer thread

    static constexpr std::int64_t minuteUs = 60'000'000;

    const int m_rate;
    const bool m_truePeak;
    const std::unique_ptr<LoudnessMeter> m_meter; // writer thread
    std::optional<std::int64_t> m_minuteUs;  // start of the minute being measured, once timed
    std::optional<std::int64_t> m_nextUs;    // when the next frame was captured, by the latest timing
    std::uint64_t m_minuteFrames = 0;        // frames of the minute being measured

    mutable std::mutex m_mutex;
    std::vector<Minute> m_minutes;
    std::optional<LoudnessMeter::Figures> m_file;
    std::optional<double> m_peak;
    bool m_finished = false;
    std::atomic<double> m_shortTerm;
};
