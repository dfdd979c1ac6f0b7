#pragma once

#include "CaptureBuffer.h"
#include "CaptureHandler.h"
#include "QVXImage.h"

#include <cstdint>
#include <memory>

namespace QVXCapture {

class VideoEventIssuer;
struct AudioSampleBuffer;

// Receives the frames of video inputs: screen frames as capture buffers, camera frames as
// pixel buffers with display time and duration in units of a time scale.
class VideoCaptureHandler : public virtual CaptureHandler {
public:
    // Called for each input before any of its events.
    virtual void addInput(VideoEventIssuer* issuer) = 0;
    virtual void videoEvent(VideoEventIssuer* issuer, const CaptureBuffer& buffer) = 0;
    virtual void videoEvent(VideoEventIssuer* issuer, const std::shared_ptr<QVXImage>& pixelBuffer,
                            int64_t displayTime, int64_t displayDuration, int32_t timeScale) = 0;
    // Frames as timed samples; no input of this engine delivers them.
    virtual void videoEvent(VideoEventIssuer* /*issuer*/, double /*seconds*/,
                            const std::shared_ptr<QVXImage>& /*sampleBuffer*/)
    {
    }
};

} // namespace QVXCapture
