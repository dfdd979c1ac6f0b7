#pragma once

#include "AudioStreamBasicDescription.h"
#include "MediaTime.h"

#include <cstdint>
#include <vector>

// One sample handed over with its timing and format: an H.264 access unit
// (NAL units behind 4-byte lengths, with the stream's parameter sets) or a
// block of interleaved PCM audio (with its stream description).
struct MediaSampleBuffer {
    std::vector<uint8_t> data;
    MediaTime presentationTime;
    MediaTime decodeTime;
    MediaTime duration;
    bool isSync = true;
    // Video: parameter sets without start codes; empty when the samples carry them.
    std::vector<uint8_t> sps;
    std::vector<uint8_t> pps;
    // Audio: the PCM layout; a format identifier of 0 means none.
    AudioStreamBasicDescription audioFormat;
};
