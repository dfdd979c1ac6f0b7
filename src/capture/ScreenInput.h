#pragma once

#include "CompressedCaptureBuffer.h"
#include "VideoEventIssuer.h"

#include <cstdint>
#include <memory>

namespace QVXCapture {

class CompressedVideoCaptureHandler;
class ScreenCompressor;

// The screen (or a part of it), delivered as capture buffers, or compressed as QVX2 samples
// with the cursor whenever it changed.
class ScreenInput : public VideoEventIssuer {
public:
    ScreenInput(DeliveryGate& gate, std::unique_ptr<CaptureSource<VideoFrame>> source, const tagQVXRect& captureRect,
                double frameRate);
    ~ScreenInput() override;

    // From now on frames are compressed and go to this handler instead.
    void compressFramesFor(CompressedVideoCaptureHandler* handler);

private:
    void deliverFrame(const VideoFrame& frame) override;
    void deliverCompressed(const VideoFrame& frame);
    std::shared_ptr<CursorImageInfo> cursorIfChanged(const VideoFrame& frame);

    CompressedVideoCaptureHandler* m_compressedHandler = nullptr;
    std::unique_ptr<ScreenCompressor> m_compressor;
    std::shared_ptr<CursorImageInfo> m_lastCursor;
    std::shared_ptr<QVXImage> m_lastCompressedImage;
    std::shared_ptr<const std::vector<uint8_t>> m_lastSample;
};

} // namespace QVXCapture
