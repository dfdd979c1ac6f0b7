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

namespace {

constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8
        | uint8_t(code[3]);
}

} // namespace

// The input volume of a PulseAudio source is the volume that getDeviceGain and setDeviceGain
// read and write; a device without it is one the server does not have as a microphone.
AudioDeviceGain::PropertyAddress AudioDeviceGain::propertyAddress() const
{
    if (!isDeviceConnected())
        qWarning().noquote() << QStringLiteral("Properties don't exist for audio device %1").arg(m_readableDeviceID);
    return {fourCharCode("volm"), fourCharCode("inpt"), 0};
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
