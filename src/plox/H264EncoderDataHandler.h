#pragma once

#include <cstdint>

namespace PLOX {

// Receives what an H.264 encoder produces. Times are 27 MHz ticks.
class H264EncoderDataHandler {
public:
    virtual ~H264EncoderDataHandler() = default;
    // Annex B data (NAL units behind start codes) of an encoder that hands
    // over its stream in pieces: access units are gathered until they hold
    // the encoder's slices per frame.
    virtual void handleH264ElementaryStreamData(const std::uint8_t* bytes, std::uint32_t length, std::int64_t start,
                                                std::int64_t end, bool isSync) = 0;
    // The span of the access unit being gathered.
    virtual void handleH264ElementaryStreamTimeStamp(std::int64_t start, std::int64_t end) = 0;
    virtual void handleH264SPS(const std::uint8_t* bytes, std::uint32_t length) = 0;
    virtual void handleH264PPS(const std::uint8_t* bytes, std::uint32_t length) = 0;
    // One access unit in MP4 form (4-byte big-endian NAL lengths).
    virtual void handleH264Sample(const std::uint8_t* bytes, std::uint32_t length, std::int64_t duration,
                                  bool isSync) = 0;
};

} // namespace PLOX
