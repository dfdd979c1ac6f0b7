#pragma once

#include "CaptureSource.h"
#include "ImageScaler.h"
#include "Pacer.h"
#include "QVXRect.h"
#include "VideoFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // One shared-memory segment the server writes a frame into, handed on as the frame's image
    // until its last user lets it go, so that frames need no copy.
    struct Segment {
        int id = -1;
        uint32_t xid = 0;
        uint8_t* pixels = nullptr;
        std::shared_ptr<QVXImage> image;
    };

    bool clipToScreen();
    Segment* freeSegment();
    bool attachSegment(Segment& segment);
    void detachSegments();
    std::shared_ptr<QVXImage> grab();
    std::shared_ptr<QVXImage> grabWithoutSharedMemory();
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
    std::vector<Segment> m_segments;
    media::ImageScaler m_scaler;
};

} // namespace QVXCapture
