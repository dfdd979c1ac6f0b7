/*
 * Turns a sliding window of level readings into volume steps. addSample() fills the window, and a
 * repeating timer runs calculateAdjustment(), which passes on the result of adjustment() unless it
 * is 0 or no delegate is set. The timer lives from start() to stop() and needs a running Qt event
 * loop; the readings outlast it.
 */
#include "AutomaticGainControl.h"

#include "AutomaticGainControlDelegate.h"

#include <algorithm>
#include <cmath>

AutomaticGainControl::AutomaticGainControl() = default;

AutomaticGainControl::~AutomaticGainControl()
{
    delete m_timer;
}

void AutomaticGainControl::addSample(float value)
{
    if (m_samples.size() >= numberOfSamples)
        m_samples.pop_front();
    m_samples.push_back(value);
}

void AutomaticGainControl::start()
{
    if (isRunning())
        return;
    delete m_timer;
    m_timer = new QTimer;
    m_timer->setInterval(intervalMilliseconds);
    QObject::connect(m_timer, &QTimer::timeout, [this] { calculateAdjustment(); });
    m_timer->start();
}

void AutomaticGainControl::stop()
{
    // The QPointer turns null with the deletion, so isRunning() answers false and a later start()
    // makes a new timer.
    delete m_timer;
}

void AutomaticGainControl::calculateAdjustment()
{
    const float step = adjustment();
    if (step != 0 && m_delegate != nullptr)
        m_delegate->automaticGainControl(*this, step);
}

float AutomaticGainControl::adjustment() const
{
    const float d = dMax;
    if (m_samples.empty())
        return 0;
    float sum = 0;
    for (const float sample : m_samples)
        sum += sample;
    const float n = float(m_samples.size());
    const float mean = sum / n;
    // Written as a negation so that a NaN mean gives no step either.
    if (!(mean > 0.2f * d))
        return 0;
    if (!(std::fabs(1 - mean / d - dGainRatio) > 0.2f))
        return 0;
    const auto above = std::count_if(m_samples.begin(), m_samples.end(), [&](float s) { return s > 0.7f * d; });
    const auto below = std::count_if(m_samples.begin(), m_samples.end(), [&](float s) { return s < 0.3f * d; });
    if (mean < 0.3f * d)
        return adjustmentScale;
    if (mean > 0.7f * d && mean <= 0.8f * d)
        return -adjustmentScale;
    if (mean > 0.8f * d)
        return -2 * adjustmentScale;
    // With dGainRatio at 0.5, a mean that passes the distance check lies outside about 0.3 to 0.7
    // of dMax and has been answered above, so these counts matter for other ratios. Of 30
    // readings, 4 loud ones are enough to step down.
    if (float(above) > 0.1f * n)
        return -adjustmentScale;
    if (float(below) > 0.2f * n)
        return adjustmentScale;
    return 0;
}
