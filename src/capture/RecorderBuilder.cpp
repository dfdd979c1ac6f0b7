/*
 * Turns capture options into a wired recorder. Each helper decides from the options or the factory
 * whether its input is wanted, gets a source from the recorder's provider, wraps it in an input
 * that shares the recorder's gate, and passes it to connect with a handler from the factory.
 * Screen and microphone share one handler, while system audio, camera and slides ask the factory
 * for their own. Handlers without an input are registered last.
 */
#include "RecorderBuilder.h"

#include "AVFCameraInput.h"
#include "AudioInput.h"
#include "BetterSystemAudioInput.h"
#include "DefaultMetaDataCaptureHandlerFactory.h"
#include "PixelPointConversion.h"
#include "PresentationDataPoller.h"
#include "Recorder.h"
#include "ScreenInput.h"
#include "SourceProvider.h"

namespace QVXCapture {

namespace {

// The codec option that asks for the screen compressed by the engine.
constexpr const char* kQVX2Codec = "qvx2";

// Ownership moves to the recorder last, since the handler is told of the input through its raw
// pointer first. With a null handler the input is still added and runs without one.
template <typename Input, typename HandlerType>
void connect(Recorder& recorder, std::unique_ptr<Input> input, HandlerType* handler)
{
    input->setHandler(handler);
    if (handler != nullptr) {
        handler->addInput(input.get());
        recorder.addHandler(handler);
    }
    recorder.addInput(std::move(input));
}

void addScreenAndMicrophone(Recorder& recorder, const CaptureOptions& options,
                            DefaultMetaDataCaptureHandlerFactory& factory)
{
    const FloatRect pixels = PixelPointConversion::convertScreenRectFromPointsToPixels(options.captureRect);
    // Sizes are scaled after the conversion to pixels and cut toward zero: 101 pixels at a scale
    // of 0.5 give 50. The origin in the rectangle below stays unscaled.
    const auto width = static_cast<int32_t>(pixels.size.width * options.scaleToFit);
    const auto height = static_cast<int32_t>(pixels.size.height * options.scaleToFit);
    const bool drawCursor = options.captureCursor != 0 && options.showCursor;
    auto source = recorder.sources().createScreenSource(pixels, static_cast<uint32_t>(width),
                                                        static_cast<uint32_t>(height), options.frameRate, drawCursor);
    const tagQVXRect rect = QVXRectCreate(static_cast<int>(pixels.origin.x), static_cast<int>(pixels.origin.y),
                                          width, height);
    MonolithicHandler* handler = factory.createScreenCaptureHandler();
    auto screen = std::make_unique<ScreenInput>(recorder.gate(), std::move(source), rect, options.frameRate);
    // Has to happen before connect, which moves the input away.
    if (options.codec == kQVX2Codec)
        screen->compressFramesFor(handler);
    // The cast picks which of the handler's interfaces connect uses; the microphone below goes to
    // the same object through its audio interface.
    connect(recorder, std::move(screen), static_cast<VideoCaptureHandler*>(handler));
    if (options.audioMode == CaptureOptions::NoAudio || options.microphoneUniqueID.empty())
        return;
    auto microphone = recorder.sources().createMicrophoneSource(options.microphoneUniqueID, options.microphoneFormat);
    connect(recorder, std::make_unique<AudioInput>(recorder.gate(), std::move(microphone)),
            static_cast<AudioCaptureHandler*>(handler));
}

void addSystemAudio(Recorder& recorder, const CaptureOptions& options, DefaultMetaDataCaptureHandlerFactory& factory)
{
    // Both settings must agree: the audio mode has to include system audio and the separate flag
    // has to be set.
    if (options.audioMode != CaptureOptions::MicrophoneAndSystemAudio || !options.systemAudio)
        return;
    auto source = recorder.sources().createSystemAudioSource();
    connect(recorder, std::make_unique<BetterSystemAudioInput>(recorder.gate(), std::move(source)),
            factory.createSystemAudioCaptureHandler());
}

void addCamera(Recorder& recorder, const CaptureOptions& options, DefaultMetaDataCaptureHandlerFactory& factory)
{
    if (options.cameraUniqueID.empty())
        return;
    auto source = recorder.sources().createCameraSource(options.cameraUniqueID, options.cameraWidth,
                                                        options.cameraHeight, options.cameraFrameRate);
    const tagQVXRect rect = QVXRectCreate(0, 0, options.cameraWidth, options.cameraHeight);
    connect(recorder,
            std::make_unique<AVFCameraInput>(recorder.gate(), std::move(source), rect, options.cameraFrameRate),
            factory.createCameraCaptureHandler(options));
}

void addSlides(Recorder& recorder, const CaptureOptions& options, DefaultMetaDataCaptureHandlerFactory& factory)
{
    // A null handler is how the factory declines slides, so it is checked before a slide source is
    // created.
    Handler<PresentationDataPoller, SlideInfo>* handler = factory.createPresentationDataHandler(options.outputPath);
    if (handler == nullptr)
        return;
    connect(recorder, std::make_unique<PresentationDataPoller>(recorder.gate(), recorder.sources().createSlideSource()),
            handler);
}

void addSideDataHandlers(Recorder& recorder, const CaptureOptions& options,
                         DefaultMetaDataCaptureHandlerFactory& factory)
{
    // These handlers get no input and are reached through the recorder's lifecycle calls alone.
    // addHandler skips null, so a creator may return none.
    if (options.captureFrontMostWindow != 0)
        recorder.addHandler(factory.createFrontMostWindowHandler());
    if (options.captureCursorData != 0) {
        recorder.addHandler(factory.createCursorLocationHandler());
        recorder.addHandler(factory.createCursorActionHandler());
    }
    // The three files are asked for whatever the options say.
    factory.createRecordingScaleFactorFile();
    factory.createRecordingRegionFile();
    factory.createSystemDataFile();
}

} // namespace

void RecorderBuilder::build(Recorder& recorder, const CaptureOptions& options,
                            std::shared_ptr<DefaultMetaDataCaptureHandlerFactory> factory)
{
    // The recorder shares the factory before it takes any handler pointer, so if a later creator
    // throws, handlers owned by the factory stay alive with the recorder.
    recorder.keepFactory(factory);
    // Inputs are added in the order screen, microphone, system audio, camera, slides, and
    // failedInputs reports them in that order.
    addScreenAndMicrophone(recorder, options, *factory);
    addSystemAudio(recorder, options, *factory);
    addCamera(recorder, options, *factory);
    addSlides(recorder, options, *factory);
    addSideDataHandlers(recorder, options, *factory);
}

} // namespace QVXCapture
