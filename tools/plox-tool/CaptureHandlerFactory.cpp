#include "CaptureHandlerFactory.h"

#include "PLOXCaptureHandler.h"

#include <filesystem>

namespace ploxtool {

namespace {

// The version the tool signs its recordings with.
constexpr const char* kVersion = "1.0.0";

std::string folderOf(const std::string& path)
{
    const auto folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

} // namespace

CaptureHandlerFactory::CaptureHandlerFactory(const std::string& screenPath,
                                             const std::optional<std::string>& cameraPath, bool screenAsQVX2)
    : m_screen(
          std::make_unique<PLOXCaptureHandler>(screenPath, folderOf(screenPath), kVersion, screenAsQVX2, true))
    , m_cameraPath(cameraPath)
{
}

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
    if (!m_camera && m_cameraPath)
        m_camera = std::make_unique<PLOXCaptureHandler>(*m_cameraPath, folderOf(*m_cameraPath), kVersion, false,
                                                        false);
    return m_camera.get();
}

} // namespace ploxtool
