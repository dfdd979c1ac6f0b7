/*
 * Reads a camera through libv4l2, adds an alpha byte to each pixel and scales the result to the
 * size asked for. open() settles the camera's size and row length, and read() depends on them.
 * Each read first waits for the pacer, then for a picture. interrupt() reaches both waits, since
 * read() may be in either.
 */
#include "V4L2CameraSource.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>

#include <cerrno>

namespace QVXCapture {

V4L2CameraSource::V4L2CameraSource(std::string devicePath, uint32_t width, uint32_t height, double frameRate)
    : m_devicePath(std::move(devicePath))
    , m_width(width)
    , m_height(height)
    , m_pacer(true, frameRate > 0 ? 1.0 / frameRate : 0, nullptr)
{
}

V4L2CameraSource::~V4L2CameraSource()
{
    if (m_fd >= 0)
        v4l2_close(m_fd);
}

bool V4L2CameraSource::open()
{
    if (m_width == 0 || m_height == 0)
        return false;
    m_fd = v4l2_open(m_devicePath.c_str(), O_RDWR | O_NONBLOCK);
    // When no format fits, the descriptor stays open until the destructor closes it.
    return m_fd >= 0 && chooseFormat();
}

// The camera's own size nearest to the one asked for, in BGR as libv4l2 converts it.
bool V4L2CameraSource::chooseFormat()
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = m_width;
    format.fmt.pix.height = m_height;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // A driver may change the request and still report success, so the pixel format is checked
    // again and the size is taken from the answer.
    if (v4l2_ioctl(m_fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
        return false;
    m_cameraWidth = format.fmt.pix.width;
    m_cameraHeight = format.fmt.pix.height;
    // Rows may be padded, so the driver's row length counts; without one, a row of 640 pixels is
    // taken as 640 x 3 = 1920 bytes.
    m_cameraRowBytes = format.fmt.pix.bytesperline != 0 ? format.fmt.pix.bytesperline : m_cameraWidth * 3;
    m_picture.resize(static_cast<size_t>(m_cameraRowBytes) * m_cameraHeight);
    return m_cameraWidth > 0 && m_cameraHeight > 0;
}

bool V4L2CameraSource::read(VideoFrame& frame)
{
    if (!m_pacer.waitForNext() || m_fd < 0)
        return false;
    if (!readPicture())
        return false;
    // Taken once the picture is here, so the time spent waiting for it is not counted as its age.
    frame.captureTime = std::chrono::steady_clock::now();
    QVXImage camera(m_cameraWidth, m_cameraHeight, kQVXPixelFormatBGRA, 4, nullptr);
    for (uint32_t y = 0; y < m_cameraHeight; ++y) {
        const uint8_t* from = m_picture.data() + static_cast<size_t>(y) * m_cameraRowBytes;
        uint8_t* to = camera.m_data + static_cast<size_t>(y) * camera.getNumRowBytes();
        for (uint32_t x = 0; x < m_cameraWidth; ++x, from += 3, to += 4) {
            // BGR keeps its byte order; only an opaque alpha is added.
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0xFF;
        }
    }
    // A new image for each frame, because VideoEventIssuer keeps the last one to repeat it; a
    // reused buffer would change under it.
    auto image = std::make_shared<QVXImage>(m_width, m_height, kQVXPixelFormatBGRA, 4, nullptr);
    m_scaler.scale({camera.m_data, m_cameraWidth, m_cameraHeight, camera.getNumRowBytes()},
                   {image->m_data, m_width, m_height, image->getNumRowBytes()});
    frame.image = std::move(image);
    frame.framePeriods = 1;
    return true;
}

bool V4L2CameraSource::readPicture()
{
    while (true) {
        const ssize_t got = v4l2_read(m_fd, m_picture.data(), m_picture.size());
        if (got > 0)
            return true;
        // No data yet or a signal leads to a wait and another try; an empty read, another error or
        // a failed wait ends the reading.
        if (got == 0 || (errno != EAGAIN && errno != EINTR) || !m_waiter.waitReadable(m_fd))
            return false;
    }
}

void V4L2CameraSource::interrupt()
{
    m_waiter.interrupt();
    m_pacer.interrupt();
}

} // namespace QVXCapture
