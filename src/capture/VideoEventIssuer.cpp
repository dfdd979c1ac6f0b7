#include "VideoEventIssuer.h"

#include "DeliveryGate.h"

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

// Each frame goes to the period it was captured in, so what changes on screen shows in the
// movie within a period of the moment it changed. A period that has a frame already keeps
// it; one the source missed (a busy machine) gets the last frame again.
void VideoEventIssuer::deliverRead()
{
    const std::optional<double> behind = periodsBehind();
    if (grabbedBeforeResuming() || (behind && *behind < 0))
        return;
    const auto missed = static_cast<uint32_t>(behind.value_or(0));
    m_periodsDelivered += missed + m_frame.framePeriods;
    if (missed > 0 && m_lastImage)
        deliverFrame(VideoFrame{m_lastImage, missed, nullptr, std::nullopt});
    else
        m_frame.framePeriods += missed; // the first frame also stands for the time before it
    deliverFrame(m_frame);
    if (m_frame.image)
        m_lastImage = m_frame.image;
}

// A frame read before a pause and handed over only at the resume shows the screen of the
// pause; it would take the resume's first period and make every later frame that much late.
bool VideoEventIssuer::grabbedBeforeResuming()
{
    return m_periodsDelivered > 0 && m_frame.captureTime && gate().precedesOpening(*m_frame.captureTime);
}

// From the next period to fill to the frame's own; none for a frame that does not know when
// it was captured.
std::optional<double> VideoEventIssuer::periodsBehind()
{
    if (!m_frame.captureTime || !(m_frameRate > 0))
        return std::nullopt;
    return gate().recordingTime(*m_frame.captureTime) * m_frameRate - static_cast<double>(m_periodsDelivered);
}

void VideoEventIssuer::interruptSource()
{
    if (m_source)
        m_source->interrupt();
}

} // namespace QVXCapture
