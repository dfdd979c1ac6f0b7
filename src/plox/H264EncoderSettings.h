/*
 * Plain values that H264TrackImpl::init fills in, with width and height already rounded down to
 * even.
 */
#pragma once

#include "H264PerfMode.h"

#include <cstdint>

namespace PLOX {

struct H264EncoderSettings {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double framesPerSecond = 0.0;
    H264_Perf_Mode performanceMode = -1;
    bool flag = false;
};

} // namespace PLOX
