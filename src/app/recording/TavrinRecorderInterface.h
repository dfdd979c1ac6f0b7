#pragma once

#include "TavrinRealTimeRecorder.h"

#include <memory>

// The recorder that the recording handler and the recording window hold: a thin owner of the
// real-time recorder at the system's frame rate.
class TavrinRecorderInterface {
public:
    // A recorder other than the real-time one (for tests) may be given.
    explicit TavrinRecorderInterface(std::unique_ptr<TavrinRealTimeRecorder> recorder = nullptr);

    void setFilepath(const QString& path) { m_recorder->setFilePath(path); }
    void setCameraFilepath(const QString& path) { m_recorder->setCameraFilePath(path); }
    void setTocFilepath(const QString& path) { m_recorder->setTocFilePath(path); }
    void setDelegate(TavrinRecorderDelegate* delegate) { m_recorder->setDelegate(delegate); }
    void prepareRecording(std::optional<QRectF> rect, double scale, std::optional<QString> audioID,
                          std::optional<QString> cameraID, double cameraAspect, bool captureCursor,
                          bool systemAudioEnabled, bool systemAudioAvailable)
    {
        m_recorder->prepareRecording(rect, scale, std::move(audioID), std::move(cameraID), cameraAspect,
                                     captureCursor, systemAudioEnabled, systemAudioAvailable);
    }
    void startRecording() { m_recorder->startRecording(); }
    void stopRecording() { m_recorder->stopRecording(); }
    void pauseRecording() { m_recorder->pauseRecording(); }
    void resumeRecording() { m_recorder->resumeRecording(); }
    bool isPaused() const { return m_recorder->paused(); }
    double duration() const { return m_recorder->duration(); }
    QUrl videoURL() const { return m_recorder->videoURL(); }
    std::optional<QUrl> cameraURL() const { return m_recorder->cameraURL(); }

    TavrinRealTimeRecorder& recorder() { return *m_recorder; }

private:
    std::unique_ptr<TavrinRealTimeRecorder> m_recorder;
};
