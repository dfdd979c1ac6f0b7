#pragma once

#include "CaptureOptions.h"
#include "Handler.h"
#include "PresentationDataPoller.h"
#include "SlideInfo.h"

#include <memory>

class TavrinCaptureHandler;

namespace QVXCapture {
class Recorder;
class SourceProvider;
} // namespace QVXCapture

// Builds an engine recorder whose inputs go to the system's PLOX files.
class TavrinRecorderBuilder {
public:
    // The recorder keeps the factory, and so the routing handler, alive. Throws when a file
    // cannot be created.
    static std::shared_ptr<QVXCapture::Recorder> buildMeATavrinRecorder(
        const QVXCapture::CaptureOptions& options, TavrinCaptureHandler*& routingHandler,
        QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo>* presentationDataHandler,
        std::shared_ptr<QVXCapture::SourceProvider> sources);
};
