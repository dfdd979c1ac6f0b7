/*
 * Feeds slides from a source to a handler: readNext() fills m_slide, and deliverRead() stamps and
 * passes on that same slide, so the two must alternate.
 */
#include "PresentationDataPoller.h"

#include "DeliveryGate.h"

namespace QVXCapture {

PresentationDataPoller::PresentationDataPoller(DeliveryGate& gate,
                                               std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> source)
    : CaptureInput(gate)
    , m_source(std::move(source))
{
}

bool PresentationDataPoller::openSource()
{
    return m_source && m_handler && m_source->open();
}

bool PresentationDataPoller::readNext()
{
    return m_source->read(m_slide);
}

void PresentationDataPoller::deliverRead()
{
    // A slide without a capture time keeps the timeInSeconds its source gave it.
    if (m_slide.captureTime)
        m_slide.timeInSeconds = gate().recordingTime(*m_slide.captureTime);
    m_handler->event(this, m_slide);
}

void PresentationDataPoller::interruptSource()
{
    if (m_source)
        m_source->interrupt();
}

} // namespace QVXCapture
