#pragma once

#include "DefaultMetaDataCaptureHandlerFactory.h"

#include <memory>
#include <optional>
#include <string>

class PLOXCaptureHandler;

namespace ploxtool {

// Hands the capture engine one PLOX handler for the screen, the microphone and
// the system audio (mixed), and one for the camera. The handlers keep their
// metadata streams in the recording's own metadata folder.
class CaptureHandlerFactory : public QVXCapture::DefaultMetaDataCaptureHandlerFactory {
public:
    CaptureHandlerFactory(const std::string& screenPath, const std::optional<std::string>& cameraPath,
                          const std::string& metadataFolder, bool screenAsQVX2);
    ~CaptureHandlerFactory() override;

    QVXCapture::MonolithicHandler* createScreenCaptureHandler() override;
    QVXCapture::AudioCaptureHandler* createSystemAudioCaptureHandler() override;
    QVXCapture::VideoCaptureHandler* createCameraCaptureHandler(const QVXCapture::CaptureOptions& options) override;

    PLOXCaptureHandler& screenHandler() { return *m_screen; }
    // None without a camera.
    PLOXCaptureHandler* cameraHandler() { return m_camera.get(); }

private:
    std::unique_ptr<PLOXCaptureHandler> m_screen;
    std::unique_ptr<PLOXCaptureHandler> m_camera;
    std::optional<std::string> m_cameraPath;
    std::string m_metadataFolder;
};

} // namespace ploxtool
