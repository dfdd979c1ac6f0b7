/*
 * Declares the thread-safe implementation of IRecordingSettings, the interface through which the
 * plist serializer reads and fills the settings. Unset choices are represented by empty optionals
 * and null strings rather than by special numbers.
 */
#pragma once

#include "IRecordingSettings.h"
#include "LockedFields.h"

#include <memory>

// Declared ahead of the class so that the pointer alias can be used inside it.
class RecordingSettings;
using RecordingSettingsPtr = std::shared_ptr<RecordingSettings>;

// The capture choices for the next recording; automatic gain and system audio
// are on until chosen otherwise. Accessors are safe from any thread.
class RecordingSettings : public IRecordingSettings, private LockedFields {
public:
    RecordingSettings() = default;
    static RecordingSettingsPtr create();
    // Returns an independent object; later changes to either one do not reach the other.
    RecordingSettingsPtr copy() const;
    QString description() const;

    std::optional<quint32> screen() const override;
    void setScreen(std::optional<quint32> displayId) override;
    QString audioDeviceID() const override;
    void setAudioDeviceID(const QString& deviceId) override;
    bool isAutoGainEnabled() const override;
    void setIsAutoGainEnabled(bool enabled) override;
    QString cameraId() const override;
    void setCameraId(const QString& cameraId) override;
    bool isCameraEnabled() const override;
    bool isBlackFrameCamera() const override;
    std::optional<double> cameraAspectRatio() const override;
    void setCameraAspectRatio(std::optional<double> ratio) override;
    bool isSystemAudioEnabled() const override;
    void setIsSystemAudioEnabled(bool enabled) override;

private:
    std::optional<quint32> screen_;
    QString audioDeviceID_;
    bool isAutoGainEnabled_ = true;
    // Null means no camera, while an empty string that is not null means the black-frame camera.
    QString cameraId_;
    std::optional<double> cameraAspectRatio_;
    bool isSystemAudioEnabled_ = true;
};
