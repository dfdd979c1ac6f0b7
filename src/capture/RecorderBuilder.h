#pragma once

#include "CaptureOptions.h"

#include <memory>

namespace QVXCapture {

class DefaultMetaDataCaptureHandlerFactory;
class Recorder;

// Makes the inputs that the options ask for, takes their handlers from the factory and tells
// each handler of its inputs, all before the first event.
class RecorderBuilder {
public:
    using CaptureOptions = QVXCapture::CaptureOptions;

    // Exceptions of the factory's creators pass to the caller.
    static void build(Recorder& recorder, const CaptureOptions& options,
                      std::shared_ptr<DefaultMetaDataCaptureHandlerFactory> factory);
};

} // namespace QVXCapture
