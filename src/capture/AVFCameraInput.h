#pragma once

#include "VideoEventIssuer.h"

#include <cstdint>

namespace QVXCapture {

// A camera, delivered as pixel buffers timed in units of 1/600 s.
class AVFCameraInput : public VideoEventIssuer {
public:
    static constexpr int32_t s_timeScale = 600;

    using VideoEventIssuer::VideoEventIssuer;

private:
    void deliverFrame(const VideoFrame& frame) override;

    int64_t m_displayTime = 0;
};

} // namespace QVXCapture
