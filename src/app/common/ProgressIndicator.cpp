/*
 * Maps the exact doubles onto the integer range of the bar, and does so again after every setter.
 */
#include "ProgressIndicator.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSteps = 1000.0;

int barUnits(double value)
{
    // A value of 0.5 becomes 500. Clamping comes before the cast, as a double beyond the int range
    // cannot be converted.
    return int(std::clamp(std::round(value * kSteps), 0.0, double(std::numeric_limits<int>::max())));
}
} // namespace

ProgressIndicator::ProgressIndicator(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    showValues();
}

void ProgressIndicator::setIndeterminate(bool indeterminate)
{
    m_indeterminate = indeterminate;
    showValues();
}

void ProgressIndicator::setMaxValue(double maxValue)
{
    m_maxValue = maxValue;
    showValues();
}

void ProgressIndicator::setDoubleValue(double value)
{
    m_doubleValue = value;
    showValues();
}

void ProgressIndicator::showValues()
{
    if (m_indeterminate) {
        // QProgressBar shows a busy bar when both ends are 0.
        setRange(0, 0);
        return;
    }
    // The range comes first, because setValue() ignores values outside it.
    setRange(0, barUnits(m_maxValue));
    setValue(std::min(barUnits(m_doubleValue), maximum()));
}
