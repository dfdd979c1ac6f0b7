/*
 * Sends every screen, system-audio and camera request of the engine to one routing handler, built
 * once in the constructor over one or two PLOX files. Whether there is a camera file is settled
 * there, since an empty path means none. The factory keeps ownership of the routing handler, so
 * the pointers it returns end with it.
 */
#include "TavrinCaptureHandlerFactory.h"

#include "PLOXCaptureHandler.h"
#include "TavrinCaptureHandler.h"

namespace {

const std::string s_version = "1.0.0.0";

} // namespace

// Without a camera ID the camera path is replaced by an empty one, so a path left in the options
// makes no file.
TavrinCaptureHandlerFactory::TavrinCaptureHandlerFactory(
    const QVXCapture::CaptureOptions& options,
    QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo>* presentationDataHandler)
    : m_routingHandler(makeRoutingHandler(options.outputPath,
                                          options.cameraUniqueID.empty() ? std::string() : options.cameraOutputPath,
                                          options.temporaryFolder, true, options.codec == "qvx2"))
    , m_presentationDataHandler(presentationDataHandler)
{
}

// Defined here because the header only declares TavrinCaptureHandler, and unique_ptr needs the
// whole type to delete it.
TavrinCaptureHandlerFactory::~TavrinCaptureHandlerFactory() = default;

std::unique_ptr<TavrinCaptureHandler> TavrinCaptureHandlerFactory::makeRoutingHandler(
    const std::string& screenPath, const std::string& cameraPath, const std::string& temporaryFolder,
    bool useAudioMixer, bool recordScreenAsQVX2)
{
    auto screen = std::make_unique<PLOXCaptureHandler>(screenPath, temporaryFolder, s_version, recordScreenAsQVX2,
                                                       useAudioMixer);
    std::unique_ptr<PLOXCaptureHandler> camera;
    // The camera's side files get a subfolder of their own. Its qvx2 argument is fixed to false,
    // whatever codec the screen uses.
    if (!cameraPath.empty())
        camera = std::make_unique<PLOXCaptureHandler>(
            cameraPath, PLOXCaptureHandler::makeMetaDataSubfolder(temporaryFolder, "camera"), s_version, false,
            useAudioMixer);
    return std::make_unique<TavrinCaptureHandler>(std::move(screen), std::move(camera));
}

QVXCapture::MonolithicHandler* TavrinCaptureHandlerFactory::createScreenCaptureHandler()
{
    return m_routingHandler.get();
}

QVXCapture::AudioCaptureHandler* TavrinCaptureHandlerFactory::createSystemAudioCaptureHandler()
{
    return m_routingHandler.get();
}

QVXCapture::VideoCaptureHandler* TavrinCaptureHandlerFactory::createCameraCaptureHandler(
    const QVXCapture::CaptureOptions&)
{
    // The options passed in are ignored: the camera's path was fixed at construction.
    return m_routingHandler.get();
}

QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo>*
TavrinCaptureHandlerFactory::createPresentationDataHandler(const std::string&)
{
    return m_presentationDataHandler;
}

void TavrinCaptureHandlerFactory::createSystemDataFile()
{
}
