/*
 * Wires one recorder in a single pass: the factory supplies the handlers, the builder connects
 * them, and the caller gets back both the recorder and the routing handler.
 */
#include "TavrinRecorderBuilder.h"

#include "Recorder.h"
#include "RecorderBuilder.h"
#include "TavrinCaptureHandlerFactory.h"

std::shared_ptr<QVXCapture::Recorder> TavrinRecorderBuilder::buildMeATavrinRecorder(
    const QVXCapture::CaptureOptions& options, TavrinCaptureHandler*& routingHandler,
    QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo>* presentationDataHandler,
    std::shared_ptr<QVXCapture::SourceProvider> sources)
{
    auto recorder = std::make_shared<QVXCapture::Recorder>(std::move(sources));
    auto factory = std::make_shared<TavrinCaptureHandlerFactory>(options, presentationDataHandler);
    QVXCapture::RecorderBuilder::build(*recorder, options, factory);
    // Set last: if a step above throws, the caller's pointer keeps its old value.
    routingHandler = factory->routingHandler();
    return recorder;
}
