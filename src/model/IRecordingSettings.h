#pragma once

#include <QString>

#include <optional>

// The capture choices for the next recording. The display is held by its
// display identifier; the application maps it to a connected screen.
class IRecordingSettings {
public:
    virtual ~IRecordingSettings() = default;

    virtual std::optional<quint32> screen() const = 0;
    virtual void setScreen(std::optional<quint32> displayId) = 0;
    // Null when no microphone is chosen.
    virtual QString audioDeviceID() const = 0;
    virtual void setAudioDeviceID(const QString& deviceId) = 0;
    virtual bool isAutoGainEnabled() const = 0;
    virtual void setIsAutoGainEnabled(bool enabled) = 0;
    // Null means no camera.
    virtual QString cameraId() const = 0;
    virtual void setCameraId(const QString& cameraId) = 0;
    virtual bool isCameraEnabled() const = 0;
    // The reserved empty identifier stands for a camera that delivers black frames.
    virtual bool isBlackFrameCamera() const = 0;
    // Width divided by height of the camera picture; nothing until known.
    virtual std::optional<double> cameraAspectRatio() const = 0;
    virtual void setCameraAspectRatio(std::optional<double> ratio) = 0;
    virtual bool isSystemAudioEnabled() const = 0;
    virtual void setIsSystemAudioEnabled(bool enabled) = 0;
};
