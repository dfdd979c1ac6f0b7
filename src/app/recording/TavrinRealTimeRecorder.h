#pragma once

#include "CaptureOptions.h"
#include "LockedFields.h"
#include "TavrinRecorderProtocol.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

class QVXCaptureErrorHandler;
class TavrinCaptureHandler;
class TavrinRecorderDelegate;

namespace QVXCapture {
class CaptureHandler;
class CaptureInput;
class Recorder;
} // namespace QVXCapture

// Turns one segment's choices into the capture engine's options and drives the engine recorder
// built for it, whose inputs go to the system's PLOX files.
class TavrinRealTimeRecorder : public TavrinRecorderProtocol, private LockedFields {
public:
    TavrinRealTimeRecorder();
    ~TavrinRealTimeRecorder() override;

    void prepareRecording(std::optional<QRectF> rect, double scale, std::optional<QString> audioID,
                          std::optional<QString> cameraID, double cameraAspect, bool captureCursor,
                          bool systemAudioEnabled, bool systemAudioAvailable) override;
    void startRecording() override;
    void stopRecording() override;
    void cancelRecording() override;
    void pauseRecording() override;
    void resumeRecording() override;
    void setSystemAudioEnabled(bool enabled) override { m_systemAudioEnabled = enabled; }
    bool systemAudioEnabled() const override { return m_systemAudioEnabled; }
    void toggleEnableSystemAudio() override { m_systemAudioEnabled = !m_systemAudioEnabled; }
    bool isRecording() const override;
    bool paused() const;
    QUrl videoURL() const override;
    std::optional<QUrl> cameraURL() const override;
    void setDirectoryURL(const QUrl& directory) override;
    double duration() const override;
    double peakAudioLevel() const override;

    // The options of a segment as prepareRecording fills them.
    QVXCapture::CaptureOptions captureOptions(std::optional<QRectF> rect, double scale,
                                              const std::optional<QString>& audioID,
                                              const std::optional<QString>& cameraID, double cameraAspect,
                                              bool captureCursor, bool systemAudioEnabled,
                                              bool systemAudioAvailable) const;
    QVXCapture::CaptureOptions baseCaptureOptionsWithCaptureRect(const QRectF& rect) const;
    static QStringList audioDevices();
    static QString currentDateString();

    void setFps(int fps) { m_fps = fps; }
    int fps() const { return m_fps; }
    QString filePath() const { return get(m_filePath); }
    void setFilePath(const QString& path) { set(m_filePath, path); }
    std::optional<QString> cameraFilePath() const { return get(m_cameraFilePath); }
    void setCameraFilePath(const QString& path) { set(m_cameraFilePath, std::optional<QString>(path)); }
    std::optional<QString> tocFilePath() const { return get(m_tocFilePath); }
    void setTocFilePath(const QString& path) { set(m_tocFilePath, std::optional<QString>(path)); }
    QString audioDeviceID() const { return get(m_audioDeviceID); }
    int state() const;
    // Told of every source that cannot be recorded, at preparation or while recording; not owned.
    void setDelegate(TavrinRecorderDelegate* delegate) { m_delegate = delegate; }
    // Whether the last preparation left nothing to record: no engine recorder, or one whose
    // sources could not all be opened.
    bool preparationFailed() const { return m_preparationFailed; }
    // The microphone being recorded was unplugged: the delegate hears of it before its source
    // gives up.
    void reportMicrophoneRemoved();

protected:
    // Builds and prepares one engine recorder; a file that cannot be created leaves none and
    // is reported to the delegate.
    virtual void createAndPrepareRecorder(const QVXCapture::CaptureOptions& options);
    void releaseRecorder();
    void reportFailure(const QString& reason);

    std::shared_ptr<QVXCapture::Recorder> m_recorder;

private:
    void nameDevices(const QVXCapture::CaptureOptions& options);
    QString deviceName(const QVXCapture::CaptureInput& input) const;
    // The devices of the inputs that failed and were not reported yet.
    QStringList newlyFailedDevices();
    void reportPreparationFailure();
    void reportEndedSources();
    void reportEverySourceLost();

    QVXCapture::CaptureOptions withOwnTemporaryFolder(QVXCapture::CaptureOptions options);

    // The side files of the engine recorder (its cursor streams), this user's alone.
    std::unique_ptr<QTemporaryDir> m_temporaryFolder;
    std::unique_ptr<QVXCapture::CaptureHandler> m_presentationDataHandler;
    TavrinCaptureHandler* m_handler = nullptr; // belongs to the engine recorder's side
    std::unique_ptr<QVXCaptureErrorHandler> m_errorHandler;
    TavrinRecorderDelegate* m_delegate = nullptr;
    bool m_preparationFailed = false;
    int m_fps = 30;
    std::atomic<bool> m_systemAudioEnabled{false};
    QString m_audioDeviceID;
    QString m_filePath;
    std::optional<QString> m_cameraFilePath;
    std::optional<QString> m_tocFilePath;
    QString m_microphoneName;
    QString m_cameraName;
    std::vector<const QVXCapture::CaptureInput*> m_reportedInputs;
    QTimer m_sourceWatch; // while recording with a delegate
};
