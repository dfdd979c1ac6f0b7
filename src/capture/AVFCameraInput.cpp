/*
 * Lays camera frames end to end on one timeline: at 30 frames a second, a frame of one period
 * advances it by 600 / 30 = 20 units.
 */
#include "AVFCameraInput.h"

#include "VideoCaptureHandler.h"

namespace QVXCapture {

void AVFCameraInput::deliverFrame(const VideoFrame& frame)
{
    const auto duration = static_cast<int64_t>(frame.framePeriods * (s_timeScale / frameRate()));
    handler()->videoEvent(this, frame.image, m_displayTime, duration, s_timeScale);
    m_displayTime += duration;
}

} // namespace QVXCapture
