/*
 * Declares a capture input that owns its slide source and hands what it reads to one handler.
 */
#pragma once

#include "Buffer.h"
#include "CaptureInput.h"
#include "CaptureSource.h"
#include "Handler.h"
#include "SlideInfo.h"

#include <memory>

namespace QVXCapture {

// Watches the presentation program and reports each slide shown, timed in the recording.
class PresentationDataPoller : public CaptureInput {
public:
    PresentationDataPoller(DeliveryGate& gate, std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> source);

    void setHandler(Handler<PresentationDataPoller, SlideInfo>* handler) { m_handler = handler; }

private:
    bool openSource() override;
    bool readNext() override;
    void deliverRead() override;
    void interruptSource() override;
    bool mayEnd() const override { return true; }

    std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> m_source;
    // Not owned, so it must outlive its use here. While it is null openSource() fails, so it has
    // to be set before the input is opened.
    Handler<PresentationDataPoller, SlideInfo>* m_handler = nullptr;
    // Holds the slide between readNext() and deliverRead().
    Buffer<SlideInfo> m_slide;
};

} // namespace QVXCapture
