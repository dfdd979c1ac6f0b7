#pragma once

#include "AudioCaptureHandler.h"
#include "CaptureOptions.h"
#include "Handler.h"
#include "MonolithicHandler.h"
#include "SlideInfo.h"
#include "VideoCaptureHandler.h"

#include <string>
#include <vector>

namespace QVXCapture {

class PresentationDataPoller;

// Gives the builder a handler for each input it makes. The handlers stay the factory's; the
// recorder keeps the factory alive as long as it records. Creators of side-data handlers
// answer none unless a subclass provides one.
class DefaultMetaDataCaptureHandlerFactory {
public:
    virtual ~DefaultMetaDataCaptureHandlerFactory() = default;

    // Screen and microphone.
    virtual MonolithicHandler* createScreenCaptureHandler() = 0;
    virtual AudioCaptureHandler* createSystemAudioCaptureHandler() = 0;
    virtual VideoCaptureHandler* createCameraCaptureHandler(const CaptureOptions& options) = 0;
    // Pixel formats the camera may deliver, as four-character codes, best first.
    virtual std::vector<uint32_t> acceptableCameraFormats();
    virtual CaptureHandler* createFrontMostWindowHandler() { return nullptr; }
    virtual Handler<PresentationDataPoller, SlideInfo>* createPresentationDataHandler(const std::string& /*path*/)
    {
        return nullptr;
    }
    virtual CaptureHandler* createCursorLocationHandler() { return nullptr; }
    virtual CaptureHandler* createCursorActionHandler() { return nullptr; }
    virtual CaptureHandler* createKeyStrokeHandler(const std::string& /*path*/) { return nullptr; }
    virtual void createRecordingScaleFactorFile() {}
    virtual void createRecordingRegionFile() {}
    virtual void createSystemDataFile() {}
    virtual CaptureHandler* createRecordingCutTimeHandler() { return nullptr; }
};

} // namespace QVXCapture
