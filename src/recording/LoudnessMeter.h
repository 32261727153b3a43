#pragma once

#include <ebur128.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// EBU R128 loudness (ITU-R BS.1770-4, measured by libebur128) of one logger's
// file and of each clock minute in it; the caller says where a minute ends.
// The audio goes through the library once: its state gives the file's
// integrated loudness, loudness range and peaks, and every 100 ms the energy
// of the 100 ms just added. From those energies come the momentary (400 ms)
// and short-term (3 s) loudness, which follow the audio across minute ends,
// and each minute's integrated loudness: its 400 ms blocks (75 % overlap,
// as the library's own) gated as BS.1770 gates them. A second library state
// per minute would filter every sample twice.
//
// Threads: one thread at a time (the encoder's writer).
class LoudnessMeter
{
public:
    // Loudness in LUFS, peaks in dBFS (dBTP for the true peak). Nothing where
    // there is no figure: a silent stretch has no gated loudness and no peak.
    struct Figures
    {
        std::optional<double> integrated;
        std::optional<double> momentaryMax;
        std::optional<double> shortTermMax;
        std::optional<double> samplePeak;
        std::optional<double> truePeak; // only when measured
        std::optional<double> range;    // LU, the file's only
        std::uint64_t frames = 0;

        // The highest true peak when measured, else the highest sample peak.
        std::optional<double> peak() const { return truePeak ? truePeak : samplePeak; }
    };

    // Nothing when the library cannot set up its state (out of memory, a
    // format it does not take).
    static std::unique_ptr<LoudnessMeter> create(int rate, int channels, bool truePeak);
    ~LoudnessMeter();

    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    bool measuresTruePeak() const { return m_truePeak; }

    // Interleaved 16-bit frames, in order.
    void add(const std::int16_t *samples, std::size_t frames);
    // The figures of the minute so far, which then ends: what comes next
    // belongs to a new one.
    Figures endMinute();
    // The file's figures so far.
    Figures file() const;
    // The latest short-term loudness (LUFS), nothing while silent.
    std::optional<double> shortTerm() const;
    // The highest peak (dBTP when measured, else dBFS) of what was added
    // since the last call; nothing when all of it was silent.
    std::optional<double> takeRecentPeak();

    // The higher of two figures, either of which may be missing.
    static std::optional<double> higher(std::optional<double> a, std::optional<double> b);
    // BS.1770's gating over blocks of mean square energy: those above -70
    // LUFS, then those within 10 LU of their mean, averaged; nothing when
    // none passes.
    static std::optional<double> gatedLoudness(const std::vector<double> &energies);
    // A loudness's mean square energy, and back.
    static double energyOf(double lufs);
    static std::optional<double> loudnessOf(double energy);

private:
    struct StateFree
    {
        void operator()(ebur128_state *state) const;
    };
    using State = std::unique_ptr<ebur128_state, StateFree>;

    LoudnessMeter(int rate, int channels, bool truePeak, State state);
    void addPiece(const std::int16_t *samples, std::size_t frames);
    void stepDone(); // a whole 100 ms step went in
    static constexpr std::size_t shortTermSteps = 30; // 3 s of 100 ms steps
    static constexpr std::size_t momentarySteps = 4;  // 400 ms

    const int m_rate;
    const int m_channels;
    const bool m_truePeak;
    const std::size_t m_stepFrames;
    State m_state;
    std::size_t m_stepFill = 0;    // frames of the current step so far
    std::uint64_t m_stepsDone = 0; // since the file began
    std::array<double, shortTermSteps> m_steps{}; // latest steps' mean energies, a ring
    std::size_t m_stepIndex = 0;
    double m_shortTermEnergy = 0;
    std::vector<double> m_minuteBlocks; // energies of the 400 ms blocks ending in this minute
    double m_recentPeak = 0;            // linear, since takeRecentPeak()
    Figures m_minuteFigures;            // what came so far this minute, but its loudness
    Figures m_fileFigures;              // likewise for the file
};
