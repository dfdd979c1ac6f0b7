#include "ScreenInput.h"

#include "CompressedVideoCaptureHandler.h"
#include "ScreenCompressor.h"
#include "VideoCaptureHandler.h"

namespace QVXCapture {

ScreenInput::ScreenInput(DeliveryGate& gate, std::unique_ptr<CaptureSource<VideoFrame>> source,
                         const tagQVXRect& captureRect, double frameRate)
    : VideoEventIssuer(gate, std::move(source), captureRect, frameRate)
{
}

ScreenInput::~ScreenInput() = default;

void ScreenInput::compressFramesFor(CompressedVideoCaptureHandler* handler)
{
    m_compressedHandler = handler;
}

void ScreenInput::deliverFrame(const VideoFrame& frame)
{
    if (m_compressedHandler != nullptr)
        deliverCompressed(frame);
    else
        handler()->videoEvent(this, CaptureBuffer{frame.image, frame.framePeriods});
}

// A frame the codec cannot take is dropped: the next one stands in for it.
void ScreenInput::deliverCompressed(const VideoFrame& frame)
{
    if (!frame.image)
        return;
    if (!m_compressor)
        m_compressor = std::make_unique<ScreenCompressor>(static_cast<uint32_t>(captureRect().width),
                                                          static_cast<uint32_t>(captureRect().height));
    // A frame held again for periods the source missed is the one compressed last.
    auto sample = frame.image == m_lastCompressedImage ? m_lastSample : m_compressor->compress(*frame.image);
    if (!sample)
        return;
    m_lastCompressedImage = frame.image;
    m_lastSample = sample;
    m_compressedHandler->videoEvent(this, CompressedCaptureBuffer{std::move(sample), frame.framePeriods,
                                                                  frameRate(), true, cursorIfChanged(frame)});
}

// The cursor travels only when its image or its visibility changed since the last one sent.
std::shared_ptr<CursorImageInfo> ScreenInput::cursorIfChanged(const VideoFrame& frame)
{
    const auto& cursor = frame.cursor;
    if (!cursor || !cursor->image)
        return nullptr;
    const bool changed = !m_lastCursor || m_lastCursor->identifier != cursor->identifier ||
                         m_lastCursor->isVisible != cursor->isVisible ||
                         m_lastCursor->isOnScreen != cursor->isOnScreen;
    if (!changed)
        return nullptr;
    m_lastCursor = cursor;
    // The receiver may turn the image over in place; what is kept for comparison stays whole.
    auto delivered = std::make_shared<CursorImageInfo>(*cursor);
    delivered->image = std::make_shared<QVXImage>(*cursor->image);
    return delivered;
}

} // namespace QVXCapture
