/*
 * Forwards each call to the matching constant, so the values are defined in one place and callers
 * need not include that header.
 */
#include "TavrinConstantsBridge.h"

#include "TavrinConstants.h"

std::int16_t TavrinConstantsBridge::fps() { return TavrinConstants::fps; }
double TavrinConstantsBridge::pipScale() { return TavrinConstants::pipScale; }
double TavrinConstantsBridge::pipScaleFromTrailingEdge() { return TavrinConstants::pipScaleFromTrailingEdge; }
double TavrinConstantsBridge::pipScaleFromBottomEdge() { return TavrinConstants::pipScaleFromBottomEdge; }
