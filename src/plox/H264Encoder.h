#pragma once

#include "H264EncoderSettings.h"

#include <cstdint>
#include <memory>

namespace PLOX {

class H264EncoderDataHandler;

// Four-character pixel formats a video track accepts.
constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}
constexpr std::uint32_t kPixelFormatBGRA = fourCharCode("BGRA");
constexpr std::uint32_t kPixelFormatARGB = fourCharCode("ARGB");
constexpr std::uint32_t kPixelFormatYVYU = fourCharCode("YVYU");

// Turns raw frames into H.264 access units, handed to its data handler
// (possibly before encodeFrame returns).
class H264Encoder {
public:
    static std::unique_ptr<H264Encoder> create(const H264EncoderSettings& settings,
                                               H264EncoderDataHandler& dataHandler);
    virtual ~H264Encoder() = default;

    virtual int slicesPerFrame() const = 0;
    virtual bool isInterlaced() const = 0;
    // start and end are 27 MHz ticks; rowBytes is never -1 here.
    virtual void encodeFrame(const std::uint8_t* pixels, std::int64_t start, std::int64_t end,
                             std::uint32_t pixelFormat, int rowBytes) = 0;
    // Hands over every frame still inside the encoder.
    virtual void finalize() = 0;
};

} // namespace PLOX
