#pragma once

#include "AACSettings.h"
#include "AudioFormat.h"

#include <cstdint>
#include <memory>

namespace PLOX {

class AACEncoderOutputHandler;

// Encodes interleaved PCM into AAC frames of 1024 PCM frames each, handed to
// the output handler during encodeData.
class AACEncoder {
public:
    // Throws "Unsupported Sample Rate" for a rate the encoder cannot produce.
    static std::shared_ptr<AACEncoder> create(const AudioFormat& format, const AACSettings& settings);
    virtual ~AACEncoder() = default;

    virtual void setOutputHandler(AACEncoderOutputHandler* handler) = 0;
    virtual void encodeData(const std::uint8_t* bytes, std::uint32_t length) = 0;
    // Hands over the frames the encoder still holds.
    virtual void finalize() = 0;
    virtual bool emitsADTSHeader() const = 0;
    // The stream as it is produced, which may differ from what was asked for.
    virtual AACSettings aacSettings() const = 0;
};

} // namespace PLOX
