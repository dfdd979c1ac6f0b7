#pragma once

#include <cstdint>

// Fixed capture settings of the recorder and the placement of the camera
// picture over the screen picture (fractions of the screen picture's size).
class TavrinConstants
{
public:
    static constexpr std::int16_t fps = 15;
    static constexpr double pipScale = 0.3;
    static constexpr double pipScaleFromTrailingEdge = 0.02;
    static constexpr double pipScaleFromBottomEdge = 0.05;
};
