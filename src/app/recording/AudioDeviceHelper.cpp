/*
 * Prefers the microphone in the recording settings and falls back to PulseAudio's default. The
 * stored choice is left as it is, so a microphone that returns is used again.
 */
#include "AudioDeviceHelper.h"

#include "AudioDeviceGain.h"
#include "ModelHelper.h"
#include "PulseAudioConnection.h"
#include "RecordingSettings.h"

QString AudioDeviceHelper::currentInputDeviceID()
{
    const QString chosen = ModelHelper::sharedHelper().recordingSettings()->audioDeviceID();
    if (!chosen.isEmpty() && AudioDeviceGain(chosen).isDeviceConnected())
        return chosen;
    return defaultInputDeviceID();
}

QString AudioDeviceHelper::defaultInputDeviceID()
{
    return QString::fromStdString(QVXCapture::PulseAudioConnection::shared().defaultMicrophone().value_or(""));
}
