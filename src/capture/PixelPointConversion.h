#pragma once

#include "QVXRect.h"

namespace QVXCapture {

// Screen points to pixels. X11 coordinates are pixels already.
class PixelPointConversion {
public:
    static FloatRect convertScreenRectFromPointsToPixels(const FloatRect& rect) { return rect; }
};

} // namespace QVXCapture
