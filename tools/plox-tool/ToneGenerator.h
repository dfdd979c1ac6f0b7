#pragma once

#include <cstdint>

namespace ploxtool {

// A sine tone as 16-bit mono PCM, addressed by sample index so that skipped
// spans (a pause) leave the following samples where real capture would.
class ToneGenerator {
public:
    ToneGenerator(int frequency, int sampleRate, double amplitude);

    void fill(std::int16_t* samples, std::int64_t count, std::int64_t firstSample) const;

private:
    double m_radiansPerSample;
    // Whole samples after which the tone repeats exactly; indexes are reduced
    // by it so that long recordings keep full precision.
    std::int64_t m_repeatSamples;
    double m_amplitude;
};

} // namespace ploxtool
