/*
 * Feeds 16-bit audio through one libebur128 state and builds the minute and file figures from it.
 * add() cuts the input at 100 ms step edges. addPiece() hands each piece to the library and folds
 * its peaks into both Figures. At each full step, stepDone() stores the last 100 ms energy in a
 * 30-slot ring, averages the ring into momentary and short-term loudness, and keeps the momentary
 * blocks for the minute. endMinute() gates those blocks and resets the minute, while file() asks
 * the library for integrated loudness and range.
 */
#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

// BS.1770's offset between mean square energy and loudness, and its gates.
constexpr double loudnessOffset = -0.691;
// The relative gate's -10 LU becomes an energy factor of 10^(-1) = 0.1 in gatedLoudness.
constexpr double absoluteGate = -70;
constexpr double relativeGate = -10;

// file() starts integrated at -HUGE_VAL, so a result the library leaves infinite becomes nothing.
std::optional<double> finiteOnly(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A linear peak of 0.5 gives about -6.0 dB. Zero gives nothing rather than minus infinity.
std::optional<double> decibels(double linear)
{
    return linear > 0 ? std::optional<double>(20 * std::log10(linear)) : std::nullopt;
}

} // namespace

void LoudnessMeter::StateFree::operator()(ebur128_state *state) const
{
    // ebur128_destroy takes the pointer's address and clears it, so the by-value parameter is what
    // gets cleared.
    ebur128_destroy(&state);
}

std::unique_ptr<LoudnessMeter> LoudnessMeter::create(int rate, int channels, bool truePeak)
{
    // Rejected before the casts to unsigned, where a negative rate or channel count would wrap.
    if (rate <= 0 || channels <= 0)
        return nullptr;
    // The histogram keeps the state a fixed size however long the file.
    const int mode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM
        | (truePeak ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK);
    State state(ebur128_init(unsigned(channels), unsigned(rate), mode));
    if (!state)
        return nullptr;
    return std::unique_ptr<LoudnessMeter>(new LoudnessMeter(rate, channels, truePeak, std::move(state)));
}

LoudnessMeter::LoudnessMeter(int rate, int channels, bool truePeak, State state)
    : m_rate(rate)
    , m_channels(channels)
    , m_truePeak(truePeak)
    , m_stepFrames(std::size_t(std::max(1, rate / 10)))
    , m_state(std::move(state))
{
    // 600 steps of 100 ms fill a minute, so a normal minute's blocks need no reallocation.
    m_minuteBlocks.reserve(600);
}

LoudnessMeter::~LoudnessMeter() = default;

std::optional<double> LoudnessMeter::higher(std::optional<double> a, std::optional<double> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

void LoudnessMeter::add(const std::int16_t *samples, std::size_t frames)
{
    // Cut at each 100 ms step, where the momentary and short-term figures are read.
    while (frames > 0) {
        // A piece never crosses a step edge. With 4000 of 4800 frames filled and 2000 arriving,
        // 800 finish the step and the other 1200 begin the next.
        const std::size_t piece = std::min(frames, m_stepFrames - m_stepFill);
        addPiece(samples, piece);
        samples += piece * std::size_t(m_channels);
        frames -= piece;
    }
}

void LoudnessMeter::addPiece(const std::int16_t *samples, std::size_t frames)
{
    // The library's "previous" peaks cover only this call's frames, which is why add() calls it
    // once per piece.
    ebur128_add_frames_short(m_state.get(), samples, frames);
    double samplePeak = 0;
    double truePeak = 0;
    for (int channel = 0; channel < m_channels; ++channel) {
        double peak = 0;
        if (ebur128_prev_sample_peak(m_state.get(), unsigned(channel), &peak) == EBUR128_SUCCESS)
            samplePeak = std::max(samplePeak, peak);
        if (m_truePeak && ebur128_prev_true_peak(m_state.get(), unsigned(channel), &peak) == EBUR128_SUCCESS)
            truePeak = std::max(truePeak, peak);
    }
    for (Figures *figures : {&m_minuteFigures, &m_fileFigures}) {
        figures->frames += frames;
        figures->samplePeak = higher(figures->samplePeak, decibels(samplePeak));
        if (m_truePeak)
            figures->truePeak = higher(figures->truePeak, decibels(truePeak));
    }
    m_recentPeak = std::max(m_recentPeak, m_truePeak ? truePeak : samplePeak);
    m_stepFill += frames;
    // The step fill never overshoots, because each piece is capped at the room left in the step.
    if (m_stepFill == m_stepFrames)
        stepDone();
}

void LoudnessMeter::stepDone()
{
    m_stepFill = 0;
    ++m_stepsDone;
    // If the window read fails the value stays non-finite, and the step counts as zero energy.
    double step = -HUGE_VAL;
    ebur128_loudness_window(m_state.get(), 100, &step);
    // m_stepIndex always points at the newest step.
    m_stepIndex = (m_stepIndex + 1) % shortTermSteps;
    m_steps[m_stepIndex] = std::isfinite(step) ? energyOf(step) : 0.0;
    // Summed afresh each step: a running sum would drift with rounding over a day.
    m_shortTermEnergy = std::accumulate(m_steps.begin(), m_steps.end(), 0.0) / double(shortTermSteps);
    double momentary = 0;
    for (std::size_t back = 0; back < momentarySteps; ++back)
        momentary += m_steps[(m_stepIndex + shortTermSteps - back) % shortTermSteps];
    momentary /= double(momentarySteps);
    // As the library does, a block counts once the file holds 400 ms.
    if (m_stepsDone >= momentarySteps)
        m_minuteBlocks.push_back(momentary);
    for (Figures *figures : {&m_minuteFigures, &m_fileFigures}) {
        // Zero energy gives nothing, so silence never raises the maxima.
        figures->momentaryMax = higher(figures->momentaryMax, loudnessOf(momentary));
        figures->shortTermMax = higher(figures->shortTermMax, loudnessOf(m_shortTermEnergy));
    }
}

double LoudnessMeter::energyOf(double lufs)
{
    // -23 LUFS gives 10^((-23 + 0.691) / 10), about 0.00588; loudnessOf takes that back to -23.0.
    return std::pow(10.0, (lufs - loudnessOffset) / 10);
}

std::optional<double> LoudnessMeter::gatedLoudness(const std::vector<double> &energies)
{
    const double absolute = energyOf(absoluteGate);
    double sum = 0;
    std::size_t count = 0;
    for (const double energy : energies) {
        if (energy > absolute) {
            sum += energy;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    // The highest block lies above the mean, so some always pass.
    const double relative = sum / double(count) * std::pow(10.0, relativeGate / 10);
    double gatedSum = 0;
    std::size_t gated = 0;
    for (const double energy : energies) {
        if (energy > absolute && energy > relative) {
            gatedSum += energy;
            ++gated;
        }
    }
    // gated is at least 1 here, so the division is defined.
    return loudnessOf(gatedSum / double(gated));
}

std::optional<double> LoudnessMeter::loudnessOf(double energy)
{
    return energy > 0 ? std::optional<double>(loudnessOffset + 10 * std::log10(energy)) : std::nullopt;
}

std::optional<double> LoudnessMeter::shortTerm() const
{
    return loudnessOf(m_shortTermEnergy);
}

std::optional<double> LoudnessMeter::takeRecentPeak()
{
    // Resetting to 0 makes the next call cover only audio added after this one.
    return decibels(std::exchange(m_recentPeak, 0.0));
}

LoudnessMeter::Figures LoudnessMeter::endMinute()
{
    // Only the minute's figures and blocks are reset; the step ring carries on, so a 400 ms block
    // that straddles the minute edge counts in the minute where it ends.
    Figures figures = std::exchange(m_minuteFigures, Figures());
    figures.integrated = gatedLoudness(m_minuteBlocks);
    m_minuteBlocks.clear();
    return figures;
}

LoudnessMeter::Figures LoudnessMeter::file() const
{
    Figures figures = m_fileFigures;
    double integrated = -HUGE_VAL;
    ebur128_loudness_global(m_state.get(), &integrated);
    figures.integrated = finiteOnly(integrated);
    double range = 0;
    // The range is asked for only when there is gated loudness, so a silent file has neither.
    if (figures.integrated && ebur128_loudness_range(m_state.get(), &range) == EBUR128_SUCCESS)
        figures.range = range;
    return figures;
}
