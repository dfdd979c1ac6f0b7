#pragma once

#include <cstdint>

namespace PLOX {

class AACEncoderOutputHandler {
public:
    virtual ~AACEncoderOutputHandler() = default;
    // One encoded AAC frame (with an ADTS header when the encoder emits them).
    virtual void receivedAACSample(const std::uint8_t* bytes, std::uint32_t length) = 0;
};

} // namespace PLOX
