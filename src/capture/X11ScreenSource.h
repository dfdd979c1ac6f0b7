#pragma once

#include "CaptureSource.h"
#include "ImageScaler.h"
#include "Pacer.h"
#include "QVXRect.h"
#include "VideoFrame.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QVXCapture {

class X11Connection;

// A rectangle of an X display grabbed through shared memory at a steady frame rate, with the
// pointer's real cursor drawn in, scaled to the frame size asked for ('BGRA').
class X11ScreenSource : public CaptureSource<VideoFrame> {
public:
    X11ScreenSource(std::string displayName, const FloatRect& pixelRect, uint32_t width, uint32_t height,
                    double frameRate, bool drawCursor);
    ~X11ScreenSource() override;

    // False when the display cannot be reached, lacks MIT-SHM, or the rectangle lies outside it.
    bool open() override;
    // False once the display has gone away.
    bool read(VideoFrame& frame) override;
    void interrupt() override;

private:
    bool clipToScreen();
    bool attachSharedMemory();
    void detachSharedMemory();
    bool grab(QVXImage& into);
    void drawCursor(QVXImage& into);
    std::shared_ptr<QVXImage> scaled(const std::shared_ptr<QVXImage>& grabbed);

    const std::string m_displayName;
    const FloatRect m_pixelRect;
    const uint32_t m_width;
    const uint32_t m_height;
    const bool m_drawCursor;
    Pacer m_pacer;
    std::unique_ptr<X11Connection> m_connection;
    bool m_hasCursorImages = false;
    int m_left = 0;
    int m_top = 0;
    uint32_t m_grabWidth = 0;
    uint32_t m_grabHeight = 0;
    int m_sharedMemoryId = -1;
    uint8_t* m_sharedPixels = nullptr;
    uint32_t m_segment = 0;
    media::ImageScaler m_scaler;
};

} // namespace QVXCapture
