/*
 * Records the first monitor of an X display for a set time, blocking the caller until the
 * recording is stopped. The device provider is installed first, then the recorder is prepared,
 * started, polled and stopped, in that order. Failures before the start are thrown as exceptions.
 */
#include "DesktopRecording.h"

#include "AudioDeviceHelper.h"
#include "DeviceSourceProvider.h"
#include "PulseAudioDevices.h"
#include "Recorder.h"
#include "TavrinRecorderInterface.h"
#include "X11Displays.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace ploxtool {

namespace {

// Recording may run past the requested length by about this much, as the loop checks only between
// sleeps.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

} // namespace

void DesktopRecording::record(const Settings& settings)
{
    const auto monitors = QVXCapture::X11Displays::monitors(settings.display);
    if (monitors.empty())
        throw std::runtime_error("cannot reach the X display \"" + settings.display + "\"");
    const auto& monitor = monitors.front();
    QVXCapture::SourceProvider::setDefaultProvider(
        std::make_shared<QVXCapture::DeviceSourceProvider>(settings.display));

    TavrinRecorderInterface recorder;
    recorder.setFilepath(QString::fromStdString(settings.path));
    const std::optional<QString> microphone = settings.microphone
        ? std::optional<QString>(AudioDeviceHelper::defaultInputDeviceID())
        : std::nullopt;
    const bool systemAudioAvailable = QVXCapture::PulseAudioDevices().defaultOutputMonitor().has_value();
    recorder.prepareRecording(QRectF(monitor.x, monitor.y, monitor.width, monitor.height), 1, microphone,
                              std::nullopt, 1, true, settings.systemAudio, systemAudioAvailable);
    // The outcome of preparing is read from the recorder's state, and starting is allowed only
    // from Idle.
    if (recorder.recorder().state() != QVXCapture::Recorder::Idle)
        throw std::runtime_error("the recording could not be prepared (a device is missing)");
    recorder.startRecording();
    // The second condition ends the wait when recording stops by itself and the duration no longer
    // grows.
    while (recorder.duration() < settings.seconds && recorder.recorder().isRecording())
        std::this_thread::sleep_for(kPollInterval);
    recorder.stopRecording();
    std::printf("recorded %.2f s of %s into %s\n", recorder.duration(), monitor.name.c_str(), settings.path.c_str());
}

} // namespace ploxtool
