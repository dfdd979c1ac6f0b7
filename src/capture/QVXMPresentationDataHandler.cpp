/*
 * Builds a slide handler that ignores both strings given to create and whose callbacks are empty,
 * so added inputs and delivered slides change no state.
 */
#include "QVXMPresentationDataHandler.h"

namespace QVXCapture {

std::unique_ptr<QVXMPresentationDataHandler> QVXMPresentationDataHandler::create(const std::string&,
                                                                                 const std::string&)
{
    return std::make_unique<QVXMPresentationDataHandler>();
}

void QVXMPresentationDataHandler::addInput(PresentationDataPoller*)
{
}

void QVXMPresentationDataHandler::event(PresentationDataPoller*, const Buffer<SlideInfo>&)
{
}

} // namespace QVXCapture
