#pragma once

#include "CaptureSource.h"
#include "DescriptorWaiter.h"
#include "ImageScaler.h"
#include "Pacer.h"
#include "VideoFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QVXCapture {

// A V4L2 camera (/dev/videoN), its pictures converted by libv4l2 and scaled to the frame size
// asked for ('BGRA'), at a steady frame rate. The device is read without blocking, so that a
// camera that delivers nothing never keeps the recording from stopping.
class V4L2CameraSource : public CaptureSource<VideoFrame> {
public:
    V4L2CameraSource(std::string devicePath, uint32_t width, uint32_t height, double frameRate);
    ~V4L2CameraSource() override;

    // False when the device cannot be opened or gives no picture format libv4l2 can convert.
    bool open() override;
    // False once the camera is gone.
    bool read(VideoFrame& frame) override;
    void interrupt() override;

private:
    bool chooseFormat();
    bool readPicture();

    const std::string m_devicePath;
    const uint32_t m_width;
    const uint32_t m_height;
    Pacer m_pacer;
    DescriptorWaiter m_waiter;
    int m_fd = -1;
    uint32_t m_cameraWidth = 0;
    uint32_t m_cameraHeight = 0;
    uint32_t m_cameraRowBytes = 0;
    std::vector<uint8_t> m_picture;
    media::ImageScaler m_scaler;
};

} // namespace QVXCapture
