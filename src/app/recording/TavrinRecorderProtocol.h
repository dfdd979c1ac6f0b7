#pragma once

#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>

// The recorder as the recording handler and the recording window see it.
class TavrinRecorderProtocol {
public:
    virtual ~TavrinRecorderProtocol() = default;

    // Builds and prepares a new engine recorder for one segment. Neither no audio identifier
    // nor an empty one records a microphone; without one the audio is off unless system audio
    // is recorded.
    virtual void prepareRecording(std::optional<QRectF> rect, double scale, std::optional<QString> audioID,
                                  std::optional<QString> cameraID, double cameraAspect, bool captureCursor,
                                  bool systemAudioEnabled, bool systemAudioAvailable) = 0;
    virtual void startRecording() = 0;
    virtual void stopRecording() = 0;
    virtual void cancelRecording() = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void setSystemAudioEnabled(bool enabled) = 0;
    virtual bool systemAudioEnabled() const = 0;
    virtual void toggleEnableSystemAudio() = 0;
    virtual bool isRecording() const = 0;
    virtual QUrl videoURL() const = 0;
    virtual std::optional<QUrl> cameraURL() const = 0;
    virtual void setDirectoryURL(const QUrl& directory) = 0;
    virtual double duration() const = 0;
    virtual double peakAudioLevel() const = 0;
};
