#pragma once

#include "CaptureHandler.h"
#include "CompressedCaptureBuffer.h"

namespace QVXCapture {

class VideoEventIssuer;

// Receives screen frames that the engine compressed itself, each with its cursor.
class CompressedVideoCaptureHandler : public virtual CaptureHandler {
public:
    virtual void videoEvent(VideoEventIssuer* issuer, const CompressedCaptureBuffer& buffer) = 0;
};

} // namespace QVXCapture
