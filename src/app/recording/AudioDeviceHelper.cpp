#include "AudioDeviceHelper.h"

#include "AudioDeviceGain.h"
#include "ModelHelper.h"
#include "PulseAudioDevices.h"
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
    return QString::fromStdString(QVXCapture::PulseAudioDevices().defaultMicrophone().value_or(""));
}
