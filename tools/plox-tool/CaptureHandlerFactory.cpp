/*
 * Supplies the capture handlers and owns them, so the raw pointers it returns last only as long as
 * the factory. The screen handler exists from construction, the camera handler from the first
 * request for it.
 */
#include "CaptureHandlerFactory.h"

#include "PLOXCaptureHandler.h"


namespace ploxtool {

namespace {

// The version the tool signs its recordings with.
constexpr const char* kVersion = "1.0.0";

} // namespace

CaptureHandlerFactory::CaptureHandlerFactory(const std::string& screenPath,
                                             const std::optional<std::string>& cameraPath,
                                             const std::string& metadataFolder, bool screenAsQVX2)
    : m_screen(std::make_unique<PLOXCaptureHandler>(screenPath, metadataFolder, kVersion, screenAsQVX2, true))
    , m_cameraPath(cameraPath)
    , m_metadataFolder(metadataFolder)
{
}

// Defined here, where PLOXCaptureHandler is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
CaptureHandlerFactory::~CaptureHandlerFactory() = default;

QVXCapture::MonolithicHandler* CaptureHandlerFactory::createScreenCaptureHandler()
{
    return m_screen.get();
}

QVXCapture::AudioCaptureHandler* CaptureHandlerFactory::createSystemAudioCaptureHandler()
{
    return m_screen.get();
}

QVXCapture::VideoCaptureHandler* CaptureHandlerFactory::createCameraCaptureHandler(
    const QVXCapture::CaptureOptions& /*options*/)
{
    // Later calls return the same handler, and without a camera path the result is null. The
    // camera gets a metadata subfolder of its own, apart from the screen's streams.
    if (!m_camera && m_cameraPath)
        m_camera = std::make_unique<PLOXCaptureHandler>(
            *m_cameraPath, PLOXCaptureHandler::makeMetaDataSubfolder(m_metadataFolder, "camera"), kVersion, false,
            false);
    return m_camera.get();
}

} // namespace ploxtool
