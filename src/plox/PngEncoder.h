#pragma once

#include "PngData.h"

#include <cstdint>
#include <memory>

namespace PLOX {

// Encodes 8-bit RGBA pixels to PNG in memory.
class PngEncoder {
public:
    // Null when the image cannot be encoded (rows shorter than width x 4 bytes included).
    static std::shared_ptr<PngData> encode(uint32_t width, int32_t height, uint32_t rowBytes, const uint8_t* pixels);
};

} // namespace PLOX
