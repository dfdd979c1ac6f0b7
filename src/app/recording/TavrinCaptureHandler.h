#pragma once

#include "MonolithicHandler.h"

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

// Sends each input of a recording to the file it belongs to: the screen, the system audio and,
// without a camera, the microphone to the screen file's handler; the camera and, with a
// camera, the microphone to the camera file's handler.
class TavrinCaptureHandler : public QVXCapture::MonolithicHandler {
public:
    // The camera file's handler may be none.
    TavrinCaptureHandler(std::unique_ptr<QVXCapture::MonolithicHandler> screenFileHandler,
                         std::unique_ptr<QVXCapture::MonolithicHandler> cameraFileHandler);
    ~TavrinCaptureHandler() override;

    void addInput(QVXCapture::VideoEventIssuer* issuer) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const QVXCapture::CaptureBuffer& buffer) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const std::shared_ptr<QVXImage>& pixelBuffer,
                    int64_t displayTime, int64_t displayDuration, int32_t timeScale) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const QVXCapture::CompressedCaptureBuffer& buffer) override;
    using QVXCapture::VideoCaptureHandler::videoEvent;

    void startCapture() override;
    void stoppingCapture() override;
    void stopCapture() override;
    double prepareToPauseCapture() override;
    double pausingCapture(double pauseSeconds, bool flag) override;
    double pauseCapture(double pauseSeconds) override;
    void unpauseCapture() override;
    uint64_t getNumScreenFramesWritten() override;
    double maxSecondsRecorded() override;
    double minSecondsRecorded() override;
    double pauseBufferLength() override;

    void addInput(QVXCapture::AudioInput* input) override;
    void audioEvent(QVXCapture::AudioInput* input, const uint8_t* bytes, uint32_t count,
                    const media::AudioStreamDescription& description) override;
    void retainedAudioEvent(QVXCapture::AudioInput* input,
                            const std::shared_ptr<QVXCapture::AudioSampleBuffer>& sampleBuffer) override;

    // 20 log10 of the level the inputs report.
    double audioLevel() const;

private:
    template <typename Answer>
    Answer fold(Answer start, Answer (*choose)(Answer, Answer), Answer (QVXCapture::CaptureHandler::*ask)());
    QVXCapture::MonolithicHandler* videoRoute(QVXCapture::VideoEventIssuer* issuer) const;
    QVXCapture::MonolithicHandler* audioRoute(QVXCapture::AudioInput* input) const;

    std::atomic<float> m_level{0};
    std::unique_ptr<QVXCapture::MonolithicHandler> m_screenFileCaptureHandler;
    std::unique_ptr<QVXCapture::MonolithicHandler> m_cameraFileCaptureHandler;
    std::vector<QVXCapture::MonolithicHandler*> m_handlers; // screen first
    std::unordered_map<QVXCapture::VideoEventIssuer*, QVXCapture::MonolithicHandler*> m_videoRoutes;
    std::unordered_map<QVXCapture::AudioInput*, QVXCapture::MonolithicHandler*> m_audioRoutes;
};
