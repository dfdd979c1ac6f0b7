/*
 * Computes each sample from its absolute index and keeps no state between calls, so blocks join
 * smoothly when firstSample continues the count.
 */
#include "ToneGenerator.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace ploxtool {

// For 1000 Hz at 44100 Hz the gcd is 100, giving a repeat of 441 samples, exactly 10 cycles.
ToneGenerator::ToneGenerator(int frequency, int sampleRate, double amplitude)
    : m_radiansPerSample(2.0 * std::numbers::pi * frequency / sampleRate)
    , m_repeatSamples(sampleRate / std::gcd(frequency, sampleRate))
    , m_amplitude(amplitude)
{
}

void ToneGenerator::fill(std::int16_t* samples, std::int64_t count, std::int64_t firstSample) const
{
    for (std::int64_t i = 0; i < count; ++i) {
        const double phase = m_radiansPerSample * static_cast<double>((firstSample + i) % m_repeatSamples);
        samples[i] = static_cast<std::int16_t>(std::lround(32767.0 * m_amplitude * std::sin(phase)));
    }
}

} // namespace ploxtool
