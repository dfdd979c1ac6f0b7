/*
 * Implements the settings as thin accessors over the inherited get and set, which every field
 * access passes through. Derived answers and copies are built from the public accessors instead of
 * the raw fields. The camera id carries three states: null for no camera, empty but not null for
 * the black-frame camera, and other text for a chosen device.
 */
#include "RecordingSettings.h"

RecordingSettingsPtr RecordingSettings::create()
{
    return std::make_shared<RecordingSettings>();
}

RecordingSettingsPtr RecordingSettings::copy() const
{
    // Each of the six fields is carried over by hand; a field added to the class needs a line here
    // too, or copies silently get its default.
    RecordingSettingsPtr settings = create();
    settings->setScreen(screen());
    settings->setAudioDeviceID(audioDeviceID());
    settings->setIsAutoGainEnabled(isAutoGainEnabled());
    settings->setCameraId(cameraId());
    settings->setCameraAspectRatio(cameraAspectRatio());
    settings->setIsSystemAudioEnabled(isSystemAudioEnabled());
    return settings;
}

QString RecordingSettings::description() const
{
    // Read once into a local, so the test and the dereference see the same value even if another
    // thread changes the screen in between.
    const std::optional<quint32> display = screen();
    return QStringLiteral("Screen: %1\nAudio Device ID: %2\nAutoGain: %3\nCamera: %4")
        .arg(display ? QString::number(*display) : QStringLiteral("(null)"), audioDeviceID())
        .arg(int(isAutoGainEnabled()))
        .arg(cameraId());
}

std::optional<quint32> RecordingSettings::screen() const { return get(screen_); }
void RecordingSettings::setScreen(std::optional<quint32> displayId) { set(screen_, displayId); }
QString RecordingSettings::audioDeviceID() const { return get(audioDeviceID_); }
void RecordingSettings::setAudioDeviceID(const QString& deviceId) { set(audioDeviceID_, deviceId); }
bool RecordingSettings::isAutoGainEnabled() const { return get(isAutoGainEnabled_); }
void RecordingSettings::setIsAutoGainEnabled(bool enabled) { set(isAutoGainEnabled_, enabled); }
QString RecordingSettings::cameraId() const { return get(cameraId_); }
void RecordingSettings::setCameraId(const QString& cameraId) { set(cameraId_, cameraId); }
// Tests for null, not for emptiness, so the black-frame camera counts as enabled too.
bool RecordingSettings::isCameraEnabled() const { return !cameraId().isNull(); }

bool RecordingSettings::isBlackFrameCamera() const
{
    // One read serves both tests, so they cannot judge two different ids.
    const QString camera = cameraId();
    return !camera.isNull() && camera.isEmpty();
}

std::optional<double> RecordingSettings::cameraAspectRatio() const { return get(cameraAspectRatio_); }
void RecordingSettings::setCameraAspectRatio(std::optional<double> ratio) { set(cameraAspectRatio_, ratio); }
bool RecordingSettings::isSystemAudioEnabled() const { return get(isSystemAudioEnabled_); }
void RecordingSettings::setIsSystemAudioEnabled(bool enabled) { set(isSystemAudioEnabled_, enabled); }
