#pragma once

#include <cstdint>
#include <numeric>

// A point or span on a media timeline: value ticks of 1/timescale seconds.
// A time scale of 0 marks an invalid time.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;

    static MediaTime invalid() { return {}; }
    bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? double(value) / timescale : 0.0; }

    // The same time in ticks of another scale, rounded toward zero.
    int64_t valueAtScale(int32_t scale) const
    {
        return isValid() ? int64_t((__int128)value * scale / timescale) : 0;
    }
};

// Differences keep the finer of the two time scales.
inline MediaTime operator-(const MediaTime& a, const MediaTime& b)
{
    const int32_t scale = a.timescale >= b.timescale ? a.timescale : b.timescale;
    if (scale <= 0)
        return MediaTime::invalid();
    return { a.valueAtScale(scale) - b.valueAtScale(scale), scale };
}
