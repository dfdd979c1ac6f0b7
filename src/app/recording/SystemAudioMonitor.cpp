/*
 * Wraps one system audio input behind start, stop and level calls; both start and stop check
 * isRunning first, so stopping twice is harmless.
 */
#include "SystemAudioMonitor.h"

#include "SourceProvider.h"

// The input is handed m_gate, which the class declares first so that it is built before the input
// and destroyed after it.
SystemAudioMonitor::SystemAudioMonitor()
    : m_systemAudioInput(std::make_unique<VorleskSystemAudioInput>(
          m_gate, QVXCapture::SourceProvider::defaultProvider()->createSystemAudioSource()))
{
    m_gate.open();
}

SystemAudioMonitor::~SystemAudioMonitor()
{
    stopRunning();
}

void SystemAudioMonitor::startRunning()
{
    // A failed prepareCapture is not reported; callers learn of it from isRunning.
    if (!isRunning() && m_systemAudioInput->prepareCapture())
        m_systemAudioInput->startCapture();
}

void SystemAudioMonitor::stopRunning()
{
    if (isRunning())
        m_systemAudioInput->stopCapture();
}

bool SystemAudioMonitor::isRunning() const
{
    return m_systemAudioInput->isRunning();
}

unsigned SystemAudioMonitor::numberOfChannels() const
{
    return m_systemAudioInput->numberOfChannels();
}

double SystemAudioMonitor::averageDecibalValueForChannel(unsigned channel)
{
    return m_systemAudioInput->averageDecibelLevelForChannel(channel);
}

double SystemAudioMonitor::peakDecibalValueForChannel(unsigned channel)
{
    return m_systemAudioInput->peakDecibelLevelForChannel(channel);
}
