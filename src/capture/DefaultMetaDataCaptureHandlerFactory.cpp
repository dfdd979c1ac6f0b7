/*
 * Offers BGRA as the sole camera format unless a subclass overrides it.
 */
#include "DefaultMetaDataCaptureHandlerFactory.h"

#include "QVXImage.h"

namespace QVXCapture {

std::vector<uint32_t> DefaultMetaDataCaptureHandlerFactory::acceptableCameraFormats()
{
    return {kQVXPixelFormatBGRA};
}

} // namespace QVXCapture
