/*
 * Draws a level as a thin bar without text, clamped and rounded to whole steps; a value that is
 * not finite shows as empty.
 */
#include "LevelIndicator.h"

#include <algorithm>
#include <cmath>

LevelIndicator::LevelIndicator(QWidget* parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(false);
    setMaximumHeight(12);
}

void LevelIndicator::setDoubleValue(double value)
{
    m_value = value;
    const double shown = std::isfinite(value) ? std::clamp(value, 0.0, maxValue()) : 0.0;
    setValue(int(std::lround(shown)));
}
