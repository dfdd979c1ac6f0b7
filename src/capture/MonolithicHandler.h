#pragma once

#include "AudioCaptureHandler.h"
#include "CompressedVideoCaptureHandler.h"
#include "VideoCaptureHandler.h"

namespace QVXCapture {

// One handler for video, compressed video and audio, sharing one capture lifecycle.
class MonolithicHandler : public VideoCaptureHandler,
                          public CompressedVideoCaptureHandler,
                          public AudioCaptureHandler {
public:
    using VideoCaptureHandler::addInput;
    using AudioCaptureHandler::addInput;
    using VideoCaptureHandler::videoEvent;
    using CompressedVideoCaptureHandler::videoEvent;
};

} // namespace QVXCapture
