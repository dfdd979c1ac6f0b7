#pragma once

#include "BmpData.h"
#include "PngData.h"

#include <memory>

namespace PLOX {

// Decodes an 8-bit RGBA PNG held in memory.
class PngDecoder {
public:
    // Null for anything but a readable 8-bit RGBA image of non-zero size.
    static std::shared_ptr<BmpData> decode(const std::shared_ptr<PngData>& png);
};

} // namespace PLOX
