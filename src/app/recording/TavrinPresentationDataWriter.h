#pragma once

#include "Handler.h"
#include "PresentationDataPoller.h"
#include "SlideInfo.h"

#include <memory>

class TocWriter;

// The engine handler of the slide-show poller: every slide goes into the table of contents.
class TavrinPresentationDataWriter : public QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo> {
public:
    // Without a writer every slide is dropped.
    explicit TavrinPresentationDataWriter(std::unique_ptr<TocWriter> tocWriter);
    ~TavrinPresentationDataWriter() override;

    void addInput(QVXCapture::PresentationDataPoller* poller) override;
    void event(QVXCapture::PresentationDataPoller* poller,
               const QVXCapture::Buffer<QVXCapture::SlideInfo>& slide) override;

private:
    std::unique_ptr<TocWriter> m_tocWriter;
};
