#pragma once

#include "CaptureInput.h"
#include "CaptureSource.h"
#include "QVXRect.h"
#include "VideoFrame.h"

#include <memory>

namespace QVXCapture {

class VideoCaptureHandler;

// A video input: frames of its capture rectangle's size at its frame rate.
class VideoEventIssuer : public CaptureInput {
public:
    VideoEventIssuer(DeliveryGate& gate, std::unique_ptr<CaptureSource<VideoFrame>> source,
                     const tagQVXRect& captureRect, double frameRate);

    void setHandler(VideoCaptureHandler* handler) { m_handler = handler; }
    // Size of the delivered frames, in pixels.
    const tagQVXRect& captureRect() const { return m_captureRect; }
    double frameRate() const { return m_frameRate; }
    // Whether frames arrive bottom row first.
    bool isFlipped() const { return false; }

protected:
    VideoCaptureHandler* handler() const { return m_handler; }
    const VideoFrame& frame() const { return m_frame; }

private:
    bool openSource() override;
    bool readNext() override;
    void interruptSource() override;

    std::unique_ptr<CaptureSource<VideoFrame>> m_source;
    tagQVXRect m_captureRect;
    double m_frameRate;
    VideoCaptureHandler* m_handler = nullptr;
    VideoFrame m_frame;
};

} // namespace QVXCapture
