#include "AudioDeviceGain.h"

#include "PulseAudioDevices.h"

#include <QDebug>

AudioDeviceGain::AudioDeviceGain(const QString& deviceID)
    : m_readableDeviceID(deviceID)
    , m_audioDeviceID(audioDeviceIdFromCaptureDeviceID(deviceID.toUtf8()))
{
}

uint32_t AudioDeviceGain::audioDeviceIdFromCaptureDeviceID(const QByteArray& uniqueID)
{
    const auto source = QVXCapture::PulseAudioDevices().source(uniqueID.toStdString());
    return source && !source->isMonitor ? source->index + 1 : 0;
}

bool AudioDeviceGain::isDeviceConnected() const
{
    return m_audioDeviceID != 0
        && QVXCapture::PulseAudioDevices().source(m_readableDeviceID.toStdString()).has_value();
}

float AudioDeviceGain::getDeviceGain() const
{
    const auto source = QVXCapture::PulseAudioDevices().source(m_readableDeviceID.toStdString());
    if (!source) {
        qWarning().noquote() << QStringLiteral("Error getting device gain for %1").arg(m_readableDeviceID);
        return 0;
    }
    return static_cast<float>(source->volume);
}

void AudioDeviceGain::setDeviceGain(float gain)
{
    if (!QVXCapture::PulseAudioDevices().setSourceVolume(m_readableDeviceID.toStdString(), gain))
        qWarning().noquote() << QStringLiteral("Error settings device gain for %1").arg(m_readableDeviceID);
}
