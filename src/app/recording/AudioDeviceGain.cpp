#include "AudioDeviceGain.h"

#include "PulseAudioConnection.h"

#include <QDebug>

AudioDeviceGain::AudioDeviceGain(const QString& deviceID)
    : m_readableDeviceID(deviceID)
    , m_audioDeviceID(audioDeviceIdFromCaptureDeviceID(deviceID.toUtf8()))
{
}

using QVXCapture::PulseAudioConnection;

uint32_t AudioDeviceGain::audioDeviceIdFromCaptureDeviceID(const QByteArray& uniqueID)
{
    const auto source = PulseAudioConnection::shared().source(uniqueID.toStdString());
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

// A sound server that is away has not taken the microphone with it: the presenter's choice
// stands until a server that answers says the microphone is gone.
bool AudioDeviceGain::isDeviceConnected() const
{
    const std::string name = m_readableDeviceID.toStdString();
    if (PulseAudioConnection::shared().presence(name) == PulseAudioConnection::Presence::unknown)
        return !name.empty();
    return audioDeviceIdFromCaptureDeviceID(m_readableDeviceID.toUtf8()) != 0;
}

// While the server is away the volume last read stands, so that neither the slider nor automatic
// gain steps from a value the device does not have.
float AudioDeviceGain::getDeviceGain() const
{
    const std::string name = m_readableDeviceID.toStdString();
    if (PulseAudioConnection::shared().presence(name) == PulseAudioConnection::Presence::unknown)
        return m_lastGain;
    const auto source = PulseAudioConnection::shared().source(name);
    if (!source) {
        qWarning().noquote() << QStringLiteral("Error getting device gain for %1").arg(m_readableDeviceID);
        return 0;
    }
    m_lastGain = static_cast<float>(source->volume);
    return m_lastGain;
}

void AudioDeviceGain::setDeviceGain(float gain)
{
    if (!PulseAudioConnection::shared().setSourceVolume(m_readableDeviceID.toStdString(), gain))
        qWarning().noquote() << QStringLiteral("Error settings device gain for %1").arg(m_readableDeviceID);
}
