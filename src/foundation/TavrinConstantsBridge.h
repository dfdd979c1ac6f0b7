#pragma once

#include <cstdint>

// The recorder's capture constants as functions, for the capture code that
// takes them from calls rather than from the constants class.
class TavrinConstantsBridge
{
public:
    static std::int16_t fps();
    static double pipScale();
    static double pipScaleFromTrailingEdge();
    static double pipScaleFromBottomEdge();
};
