#pragma once

#include "CaptureInput.h"
#include "CaptureSource.h"
#include "QVXRect.h"
#include "VideoFrame.h"

#include <memory>
#include <optional>

namespace QVXCapture {

class VideoCaptureHandler;

// A video input: frames of its capture rectangle's size at its frame rate. Frames that know when
// they were captured are placed by the recording clock, each in the period it was captured in:
// when the source missed frame periods (a busy machine), the last frame is delivered again for
// them, and a second frame of one period is dropped, so the picture keeps time.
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
    // Hands one frame, lasting its frame periods, to the handler.
    virtual void deliverFrame(const VideoFrame& frame) = 0;

private:
    bool openSource() override;
    bool readNext() override;
    void deliverRead() final;
    void interruptSource() override;
    bool grabbedBeforeResuming();
    std::optional<double> periodsBehind();

    std::unique_ptr<CaptureSource<VideoFrame>> m_source;
    tagQVXRect m_captureRect;
    double m_frameRate;
    VideoCaptureHandler* m_handler = nullptr;
    VideoFrame m_frame;
    std::shared_ptr<QVXImage> m_lastImage;
    uint64_t m_periodsDelivered = 0;
};

} // namespace QVXCapture
