/*
 * Turns the mean decibel level of the system audio's channels into the indicator's scale and hands
 * it to the delegate, every 100 ms once the owner has started the timer.
 */
#include "SystemAudioLevelMonitor.h"

#include "AudioLevelMonitor.h"

SystemAudioLevelMonitor::SystemAudioLevelMonitor()
{
    m_timer.setInterval(100);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { updateAudioMonitor(); });
}

void SystemAudioLevelMonitor::updateAudioMonitor()
{
    // The result is not clamped: channels at -20 and -40 dB average -30 and give 0.4, while a mean
    // of -60 gives -0.2.
    const double level = (meanDecibels() + 50) / 50;
    if (m_delegate)
        m_delegate->systemAudioLevelChangedTo(level);
}

double SystemAudioLevelMonitor::meanDecibels()
{
    const unsigned channels = m_systemAudioMonitor.numberOfChannels();
    // Without channels the mean is undefined: read as the microphone meter's "no channel".
    if (channels == 0)
        return AudioLevelMonitor::noChannelLevel;
    double sum = 0;
    for (unsigned channel = 0; channel < channels; ++channel)
        sum += AudioLevelMonitor::finiteLevel(m_systemAudioMonitor.averageDecibalValueForChannel(channel));
    return sum / channels;
}
