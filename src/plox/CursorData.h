#pragma once

#include "BmpData.h"

#include <cstdint>
#include <memory>

namespace PLOX {

// A cursor image read back from a cursor-image stream.
struct CursorData {
    std::shared_ptr<BmpData> bitmap;
    uint64_t identifier = 0;
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
};

} // namespace PLOX
