#pragma once

#include <QPointer>
#include <QTimer>

#include <deque>

class AutomaticGainControlDelegate;

// Keeps a microphone's level inside a target band: every 0.2 s it looks at the last 30 meter
// readings and asks its delegate for a small step up or down. It only decides; the delegate
// changes the device.
class AutomaticGainControl {
public:
    static constexpr int intervalMilliseconds = 200;

    AutomaticGainControl();
    ~AutomaticGainControl();
    AutomaticGainControl(const AutomaticGainControl&) = delete;
    AutomaticGainControl& operator=(const AutomaticGainControl&) = delete;

    float dMax = 100;
    float dGainRatio = 0.5f;
    float adjustmentScale = 1.0f;

    void setDelegate(AutomaticGainControlDelegate* delegate) { m_delegate = delegate; }
    // A reading on the 0 to dMax scale.
    void addSample(float value);
    void start();
    void stop();
    bool isRunning() const { return m_timer && m_timer->isActive(); }
    const std::deque<float>& samples() const { return m_samples; }
    // The timer's work: one step, or none.
    void calculateAdjustment();
    // The step the readings call for; 0 for none.
    float adjustment() const;

private:
    static constexpr std::size_t numberOfSamples = 30;

    std::deque<float> m_samples;
    QPointer<QTimer> m_timer;
    AutomaticGainControlDelegate* m_delegate = nullptr;
};
