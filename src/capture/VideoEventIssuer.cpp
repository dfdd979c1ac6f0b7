#include "VideoEventIssuer.h"

namespace QVXCapture {

VideoEventIssuer::VideoEventIssuer(DeliveryGate& gate, std::unique_ptr<CaptureSource<VideoFrame>> source,
                                   const tagQVXRect& captureRect, double frameRate)
    : CaptureInput(gate)
    , m_source(std::move(source))
    , m_captureRect(captureRect)
    , m_frameRate(frameRate)
{
}

bool VideoEventIssuer::openSource()
{
    return m_source && m_handler && m_source->open();
}

bool VideoEventIssuer::readNext()
{
    return m_source->read(m_frame);
}

void VideoEventIssuer::interruptSource()
{
    if (m_source)
        m_source->interrupt();
}

} // namespace QVXCapture
