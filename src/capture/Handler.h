#pragma once

#include "Buffer.h"
#include "CaptureHandler.h"

namespace QVXCapture {

// Receives timed side data (slides, for instance) from an input of type Input.
template <typename Input, typename T>
class Handler : public virtual CaptureHandler {
public:
    virtual void addInput(Input* input) = 0;
    virtual void event(Input* input, const Buffer<T>& buffer) = 0;
};

} // namespace QVXCapture
