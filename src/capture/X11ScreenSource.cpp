/*
 * Grabs a rectangle of the root window for each frame, blends the pointer over it and scales it
 * when another size was asked for. open() has to succeed before read(), since it connects, clips
 * the rectangle and attaches the first segment, in that order. read() then takes a segment that no
 * frame holds, or copies through the connection when there is none. A segment's reference count is
 * the only record of its being free, so a consumer gives it back by dropping the image.
 */
#include "X11ScreenSource.h"

#include "X11Connection.h"

#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QVXCapture {

namespace {

// xcb allocates replies with malloc, so they are released with free() and not with delete.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Over one destination pixel, with the cursor's premultiplied ARGB.
void blendPremultiplied(uint8_t* pixel, uint32_t argb)
{
    const uint32_t alpha = argb >> 24;
    const uint32_t keep = 255 - alpha;
    // The cursor's colour is already multiplied by its alpha, so only the pixel below is weighted.
    // With argb 0x80800000 over a red of 100, keep is 127 and red becomes 128 + 100 * 127 / 255 =
    // 177. The cap keeps a colour larger than its alpha from wrapping around.
    pixel[0] = static_cast<uint8_t>(std::min<uint32_t>(255, (argb & 0xFF) + pixel[0] * keep / 255));
    pixel[1] = static_cast<uint8_t>(std::min<uint32_t>(255, ((argb >> 8) & 0xFF) + pixel[1] * keep / 255));
    pixel[2] = static_cast<uint8_t>(std::min<uint32_t>(255, ((argb >> 16) & 0xFF) + pixel[2] * keep / 255));
}

constexpr size_t s_maxSegments = 4;

} // namespace

// A frame rate of zero or less becomes an interval of 0 rather than a division by zero.
X11ScreenSource::X11ScreenSource(std::string displayName, const FloatRect& pixelRect, uint32_t width,
                                 uint32_t height, double frameRate, bool drawCursor)
    : m_displayName(std::move(displayName))
    , m_pixelRect(pixelRect)
    , m_width(width)
    , m_height(height)
    , m_drawCursor(drawCursor)
    , m_pacer(true, frameRate > 0 ? 1.0 / frameRate : 0, nullptr)
{
}

X11ScreenSource::~X11ScreenSource()
{
    detachSegments();
}

bool X11ScreenSource::open()
{
    m_connection = std::make_unique<X11Connection>(m_displayName);
    // isUsable() comes first because clipToScreen() dereferences the connection's screen.
    if (!m_connection->isUsable() || m_width == 0 || m_height == 0 || !clipToScreen())
        return false;
    // With no segments yet, freeSegment() attaches the first one here, so a server that offers
    // MIT-SHM but cannot share this machine's memory already fails in open().
    if (!m_connection->hasExtension("MIT-SHM") || freeSegment() == nullptr)
        return false;
    // XFIXES expects a client to state its version before it makes other requests. Without the
    // extension the source still opens, and its frames simply have no pointer.
    if (m_drawCursor && m_connection->hasExtension("XFIXES")) {
        ReplyPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(m_connection->get(),
                                           xcb_xfixes_query_version(m_connection->get(), 4, 0), nullptr),
            &std::free);
        m_hasCursorImages = version != nullptr;
    }
    return true;
}

bool X11ScreenSource::clipToScreen()
{
    const xcb_screen_t& screen = *m_connection->screen();
    // An origin of -10 with a width of 100 gives left 0 and right 90, so 90 columns are grabbed.
    // The members are set only once the result is known not to be empty.
    const int left = std::max(0, static_cast<int>(m_pixelRect.origin.x));
    const int top = std::max(0, static_cast<int>(m_pixelRect.origin.y));
    const int right = std::min<int>(screen.width_in_pixels,
                                    static_cast<int>(m_pixelRect.origin.x + m_pixelRect.size.width));
    const int bottom = std::min<int>(screen.height_in_pixels,
                                     static_cast<int>(m_pixelRect.origin.y + m_pixelRect.size.height));
    if (right <= left || bottom <= top)
        return false;
    m_left = left;
    m_top = top;
    m_grabWidth = static_cast<uint32_t>(right - left);
    m_grabHeight = static_cast<uint32_t>(bottom - top);
    return true;
}

// Frames still held by the recording (a pause buffer, an encoder) keep their segments; past
// this many, a frame is copied out instead.
X11ScreenSource::Segment* X11ScreenSource::freeSegment()
{
    for (Segment& segment : m_segments) {
        // A count of 1 is the reference in m_segments itself, so no frame uses these pixels.
        if (segment.image.use_count() == 1)
            return &segment;
    }
    if (m_segments.size() >= s_maxSegments)
        return nullptr;
    Segment segment;
    if (!attachSegment(segment))
        return nullptr;
    m_segments.push_back(std::move(segment));
    // The pointer holds only until the next push_back, which may move the segments; their pixels
    // stay where they are.
    return &m_segments.back();
}

bool X11ScreenSource::attachSegment(Segment& segment)
{
    // Four bytes a pixel: 640 x 480 takes 1,228,800 bytes. Widening the first factor keeps the
    // product out of 32-bit arithmetic.
    const size_t size = static_cast<size_t>(m_grabWidth) * m_grabHeight * 4;
    segment.id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segment.id < 0)
        return false;
    void* address = shmat(segment.id, nullptr, 0);
    // shmat reports failure as -1, not null. The id is removed here because a System V segment
    // would otherwise outlast the process.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.id, IPC_RMID, nullptr);
        return false;
    }
    segment.pixels = static_cast<uint8_t*>(address);
    segment.xid = xcb_generate_id(m_connection->get());
    // The checked request waits for the server's answer, so the server has attached the segment,
    // or refused it, before the id is marked for removal.
    xcb_generic_error_t* error = xcb_request_check(
        m_connection->get(), xcb_shm_attach_checked(m_connection->get(), segment.xid, segment.id, 0));
    // Marked for removal now that both sides hold it: it goes away with the last of them.
    shmctl(segment.id, IPC_RMID, nullptr);
    // No image owns the mapping yet, so it has to be undone by hand.
    if (error != nullptr) {
        std::free(error);
        shmdt(segment.pixels);
        return false;
    }
    // The mapping lives as long as the last frame that points into it.
    uint8_t* pixels = segment.pixels;
    // The deleter captures the address by value, since the segment is moved into the vector and
    // may be gone before the last frame. The image goes before the memory it points into.
    segment.image = std::shared_ptr<QVXImage>(new QVXImage(m_grabWidth, m_grabHeight, kQVXPixelFormatBGRA, 4, pixels),
                                              [pixels](QVXImage* image) {
                                                  delete image;
                                                  shmdt(pixels);
                                              });
    return true;
}

void X11ScreenSource::detachSegments()
{
    // The connection is null when open() was never called. Detaching concerns the server's side
    // only; clearing the list drops this side's references, and frames still held keep their
    // mapping. The flush sends the requests that xcb has buffered.
    if (m_connection && m_connection->isUsable()) {
        for (const Segment& segment : m_segments)
            xcb_shm_detach(m_connection->get(), segment.xid);
        xcb_flush(m_connection->get());
    }
    m_segments.clear();
}

bool X11ScreenSource::read(VideoFrame& frame)
{
    if (!m_pacer.waitForNext())
        return false;
    // Taken before the grab, so that the time spent on the cursor and on scaling does not shift
    // it.
    frame.captureTime = std::chrono::steady_clock::now();
    std::shared_ptr<QVXImage> grabbed = grab();
    if (!grabbed)
        return false;
    // Drawn before scaling, while a pixel of the image still equals a pixel of the screen.
    if (m_hasCursorImages)
        drawCursor(*grabbed);
    frame.image = scaled(grabbed);
    frame.framePeriods = 1;
    return true;
}

void X11ScreenSource::interrupt()
{
    // Reaches only the pacer, so a grab already under way runs to its end.
    m_pacer.interrupt();
}

// The depth-24 visual leaves the fourth byte of a pixel undefined; no consumer reads it.
std::shared_ptr<QVXImage> X11ScreenSource::grab()
{
    Segment* segment = freeSegment();
    if (segment == nullptr)
        return grabWithoutSharedMemory();
    xcb_connection_t* connection = m_connection->get();
    const xcb_shm_get_image_cookie_t cookie = xcb_shm_get_image(
        connection, m_connection->root(), static_cast<int16_t>(m_left), static_cast<int16_t>(m_top),
        static_cast<uint16_t>(m_grabWidth), static_cast<uint16_t>(m_grabHeight), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
        segment->xid, 0);
    // The server answers after it has written the pixels, so waiting for the reply is what makes
    // the image complete. Returning a copy of the pointer raises its count and marks the segment
    // as taken; a failed request returns null, which ends read().
    ReplyPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(connection, cookie, nullptr), &std::free);
    return reply ? segment->image : nullptr;
}

// While every segment is still held by the recording, a frame comes through the connection.
std::shared_ptr<QVXImage> X11ScreenSource::grabWithoutSharedMemory()
{
    xcb_connection_t* connection = m_connection->get();
    const xcb_get_image_cookie_t cookie = xcb_get_image(
        connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection->root(), static_cast<int16_t>(m_left),
        static_cast<int16_t>(m_top), static_cast<uint16_t>(m_grabWidth), static_cast<uint16_t>(m_grabHeight), ~0u);
    ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection, cookie, nullptr), &std::free);
    const size_t size = static_cast<size_t>(m_grabWidth) * m_grabHeight * 4;
    // A root window with fewer than 32 bits per pixel sends less data, and the copy below would
    // read past its end.
    if (!reply || static_cast<size_t>(xcb_get_image_data_length(reply.get())) < size)
        return nullptr;
    auto image = std::make_shared<QVXImage>(m_grabWidth, m_grabHeight, kQVXPixelFormatBGRA, 4, nullptr);
    std::memcpy(image->m_data, xcb_get_image_data(reply.get()), size);
    return image;
}

void X11ScreenSource::drawCursor(QVXImage& into)
{
    xcb_connection_t* connection = m_connection->get();
    ReplyPtr<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(connection, xcb_xfixes_get_cursor_image(connection), nullptr), &std::free);
    if (!cursor)
        return;
    const uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    // The reported position is that of the hotspot. With the pointer at 400, a hotspot of 4 and a
    // grab starting at 300, the cursor's image begins at column 96; it is negative when it hangs
    // over the left edge.
    const int left = cursor->x - cursor->xhot - m_left;
    const int top = cursor->y - cursor->yhot - m_top;
    const uint32_t rowBytes = into.getNumRowBytes();
    // Starting at -top skips the rows above the grab: with top -3 and a height of 16, cursor rows
    // 3 to 15 land on image rows 0 to 12.
    for (int row = std::max(0, -top); row < cursor->height && top + row < static_cast<int>(m_grabHeight); ++row) {
        for (int column = std::max(0, -left);
             column < cursor->width && left + column < static_cast<int>(m_grabWidth); ++column) {
            uint8_t* pixel = into.m_data + static_cast<size_t>(top + row) * rowBytes
                + static_cast<size_t>(left + column) * 4;
            blendPremultiplied(pixel, argb[row * cursor->width + column]);
        }
    }
}

std::shared_ptr<QVXImage> X11ScreenSource::scaled(const std::shared_ptr<QVXImage>& grabbed)
{
    // At equal sizes the frame is the segment itself. Otherwise the pixels go to an image of its
    // own, and the segment is free again when read() returns.
    if (m_grabWidth == m_width && m_grabHeight == m_height)
        return grabbed;
    auto result = std::make_shared<QVXImage>(m_width, m_height, kQVXPixelFormatBGRA, 4, nullptr);
    m_scaler.scale({grabbed->m_data, m_grabWidth, m_grabHeight, grabbed->getNumRowBytes()},
                   {result->m_data, m_width, m_height, result->getNumRowBytes()});
    return result;
}

} // namespace QVXCapture
