/*
 * Opens a microphone of its own and reads its level on a timer. startMonitoring() prepares the
 * input, opens the gate and starts capture before the timer; each tick then passes currentLevel()
 * to the delegate. The timer needs a running event loop in its thread.
 */
#include "AudioLevelMonitor.h"

#include "AudioDeviceHelper.h"
#include "SourceProvider.h"

#include <QDebug>

AudioLevelMonitor::AudioLevelMonitor(const QString& audioID)
    : m_audioID(audioID)
{
    m_timer.setInterval(100);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { updateAudioMonitor(); });
}

AudioLevelMonitor::~AudioLevelMonitor()
{
    stopMonitoring();
}

std::unique_ptr<AudioLevelMonitor> AudioLevelMonitor::defaultMonitor()
{
    return std::make_unique<AudioLevelMonitor>(AudioDeviceHelper::currentInputDeviceID());
}

double AudioLevelMonitor::finiteLevel(double decibels)
{
    // The order of the comparison matters: NaN compares false with everything and so takes the
    // floor, as minus infinity does.
    return decibels > silenceFloor ? decibels : silenceFloor;
}

bool AudioLevelMonitor::hasLostItsMicrophone() const
{
    return m_captureDeviceInput && m_captureDeviceInput->sourceEnded();
}

void AudioLevelMonitor::startMonitoring()
{
    if (m_monitoring)
        return;
    // Set before the input is opened, so a meter that failed to open still counts as monitoring;
    // it tries again only after stopMonitoring().
    m_monitoring = true;
    // A meter that cannot open its microphone stays quiet rather than failing its view.
    if (!openInput())
        return;
    m_captureDeviceInput->startCapture();
    m_timer.start();
}

bool AudioLevelMonitor::openInput()
{
    // The provider reads an empty identifier as the default source, which may be a monitor
    // of the speakers: never measure that as the microphone.
    if (m_audioID.isEmpty())
        return false;
    auto source = QVXCapture::SourceProvider::defaultProvider()->createMicrophoneSource(
        m_audioID.toStdString(), media::AudioStreamDescription::linearPCM(44100, 1, 32, true));
    if (source) {
        m_captureDeviceInput = std::make_unique<VorleskSystemAudioInput>(m_gate, std::move(source));
        if (m_captureDeviceInput->prepareCapture()) {
            m_gate.open();
            return true;
        }
        // An input that could not be prepared is dropped, so the other methods can take a non-null
        // input as a usable one.
        m_captureDeviceInput.reset();
    }
    qWarning().noquote() << QStringLiteral("The microphone \"%1\" cannot be measured: it is not there, or no sound "
                                           "server answers").arg(m_audioID);
    return false;
}

void AudioLevelMonitor::stopMonitoring()
{
    // The timer stops first, so no tick reports a level from an input that is being stopped.
    m_timer.stop();
    if (m_captureDeviceInput)
        m_captureDeviceInput->stopCapture();
    m_monitoring = false;
}

void AudioLevelMonitor::updateAudioMonitor()
{
    const float level = currentLevel();
    if (m_delegate)
        m_delegate->powerLevelChangedTo(level);
}

float AudioLevelMonitor::currentLevel()
{
    if (!m_captureDeviceInput || m_captureDeviceInput->sourceEnded())
        return noChannelLevel;
    // Stands if the input has no channels, so the delegate is told that rather than silence.
    float level = noChannelLevel;
    for (unsigned channel = 0; channel < m_captureDeviceInput->numberOfChannels(); ++channel)
        level = static_cast<float>(finiteLevel(m_captureDeviceInput->averageDecibelLevelForChannel(channel)));
    return level;
}
