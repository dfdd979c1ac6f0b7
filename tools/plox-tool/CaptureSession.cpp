/*
 * Sets up one recording from synthetic sources and steers it. The constructor makes the handler
 * factory and the recorder, has the builder join them according to the options, and prepares the
 * inputs, so a constructed session is ready for start(). Control calls go to the recorder, while
 * the recorded lengths are read from the factory's handlers, which is why the session keeps the
 * factory.
 */
#include "CaptureSession.h"

#include "CaptureHandlerFactory.h"
#include "PLOXCaptureHandler.h"
#include "Recorder.h"
#include "RecorderBuilder.h"
#include "SyntheticSourceProvider.h"

#include <algorithm>
#include <stdexcept>

namespace ploxtool {

namespace {

constexpr int kFramesPerSecond = 15;
constexpr int kCameraWidth = 1024;
constexpr int kCameraHeight = 576;

// Translates the settings into engine options. The camera fields keep their defaults unless a
// camera path is given, and the codec keeps its default unless QVX2 is asked for.
QVXCapture::CaptureOptions optionsFor(const CaptureSession::Settings& settings)
{
    QVXCapture::CaptureOptions options;
    options.audioMode = QVXCapture::CaptureOptions::MicrophoneAndSystemAudio;
    options.systemAudio = true;
    options.captureRect = {{0, 0}, {float(settings.width), float(settings.height)}};
    options.frameRate = kFramesPerSecond;
    if (settings.screenAsQVX2)
        options.codec = "qvx2";
    options.outputPath = settings.path;
    if (settings.cameraPath) {
        options.cameraOutputPath = *settings.cameraPath;
        options.cameraUniqueID = "synthetic-camera";
        options.cameraWidth = kCameraWidth;
        options.cameraHeight = kCameraHeight;
        options.cameraFrameRate = kFramesPerSecond;
    }
    return options;
}

} // namespace

CaptureSession::CaptureSession(const Settings& settings)
    : m_factory(std::make_shared<CaptureHandlerFactory>(settings.path, settings.cameraPath, settings.metadataFolder,
                                                      settings.screenAsQVX2))
{
    QVXCapture::SyntheticSourceProvider::Options sources;
    sources.paced = settings.paced;
    m_recorder = std::make_unique<QVXCapture::Recorder>(
        std::make_shared<QVXCapture::SyntheticSourceProvider>(sources));
    // The builder needs the factory made above, and preparing needs the inputs that the builder
    // sets up, so this order must hold.
    QVXCapture::RecorderBuilder::build(*m_recorder, optionsFor(settings), m_factory);
    m_recorder->prepareRecording();
    // A failed preparation is read from the recorder's state and turned into an exception, so no
    // caller gets hold of a session that cannot record.
    if (m_recorder->state() == QVXCapture::Recorder::PreparationFailed)
        throw std::runtime_error("the capture engine could not prepare its inputs");
}

// Defined here because the header only declares Recorder, and deleting it needs the full type.
CaptureSession::~CaptureSession() = default;

void CaptureSession::start()
{
    m_recorder->startRecording();
}

void CaptureSession::pause()
{
    m_recorder->pauseRecording();
}

void CaptureSession::resume()
{
    m_recorder->unpauseRecording();
}

// Inputs run on threads of their own and may be apart by a few of their pieces
// when told to stop; a pause first brings every track to one common end.
void CaptureSession::stop()
{
    m_recorder->pauseRecording();
    m_recorder->stopRecording();
}

double CaptureSession::secondsRecorded() const
{
    // Asks the screen handler alone, so a camera that lags behind does not lower the result.
    return m_factory->screenHandler().minSecondsRecorded();
}

double CaptureSession::furthestSecondsRecorded() const
{
    // Null without a camera, and also until the engine has asked the factory for the camera
    // handler. With the screen at 10.0 and the camera at 10.2 seconds the result is 10.2.
    PLOXCaptureHandler* camera = m_factory->cameraHandler();
    const double screen = m_factory->screenHandler().maxSecondsRecorded();
    return camera ? std::max(screen, camera->maxSecondsRecorded()) : screen;
}

} // namespace ploxtool
