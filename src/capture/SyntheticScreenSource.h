#pragma once

#include "CaptureSource.h"
#include "Pacer.h"
#include "SyntheticClock.h"
#include "VideoFrame.h"

#include <cstdint>
#include <memory>

namespace QVXCapture {

// A moving test pattern in 'BGRA', with an arrow cursor drawn over it when asked; frame n is
// always the same picture. Screen frames also carry the arrow apart from the picture. Also
// serves as the synthetic camera, with a pattern of its own.
class SyntheticScreenSource : public CaptureSource<VideoFrame> {
public:
    enum class Pattern { Screen, Camera };

    SyntheticScreenSource(Pattern pattern, uint32_t width, uint32_t height, double frameRate, bool drawCursor,
                          bool paced, std::shared_ptr<SyntheticClock> clock);

    bool open() override;
    bool read(VideoFrame& frame) override;
    void interrupt() override;

private:
    void drawBackground(uint8_t* pixels, uint32_t rowBytes) const;
    void drawCursor(uint8_t* pixels, uint32_t rowBytes) const;

    const Pattern m_pattern;
    const uint32_t m_width;
    const uint32_t m_height;
    const bool m_drawCursor;
    const std::shared_ptr<CursorImageInfo> m_cursor;
    Pacer m_pacer;
    uint64_t m_frameIndex = 0;
};

} // namespace QVXCapture
