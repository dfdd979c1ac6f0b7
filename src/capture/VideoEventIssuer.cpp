#include "VideoEventIssuer.h"

#include "DeliveryGate.h"

#include <cmath>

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

void VideoEventIssuer::deliverRead()
{
    const uint32_t missed = periodsMissed();
    m_periodsDelivered += missed + m_frame.framePeriods;
    if (missed > 0 && m_lastImage)
        deliverFrame(VideoFrame{m_lastImage, missed, nullptr, std::nullopt});
    else
        m_frame.framePeriods += missed; // the first frame also stands for the time before it
    deliverFrame(m_frame);
    if (m_frame.image)
        m_lastImage = m_frame.image;
}

// A frame goes to the period nearest its capture time. Frames are never dropped for being
// early, so the source's jitter can add a period at most once, never again and again.
uint32_t VideoEventIssuer::periodsMissed()
{
    if (!m_frame.captureTime || !(m_frameRate > 0))
        return 0;
    const double behind = gate().recordingTime(*m_frame.captureTime) * m_frameRate
        - static_cast<double>(m_periodsDelivered);
    return behind >= 0.5 ? static_cast<uint32_t>(std::lround(behind)) : 0;
}

void VideoEventIssuer::interruptSource()
{
    if (m_source)
        m_source->interrupt();
}

} // namespace QVXCapture
