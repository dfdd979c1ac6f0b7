/*
 * Spreads one capture over a screen file and an optional camera file, each written by its own
 * MonolithicHandler. addInput decides once which file an input belongs to and remembers it in a
 * route map; later events look up that route and go to that one handler. Start, stop and pause
 * calls go to both handlers instead, and where they return a number the two answers are combined
 * into one. Inputs therefore have to be added before their events arrive.
 */
#include "TavrinCaptureHandler.h"

#include "AVFCameraInput.h"
#include "BetterSystemAudioInput.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace QVXCapture;

TavrinCaptureHandler::TavrinCaptureHandler(std::unique_ptr<MonolithicHandler> screenFileHandler,
                                           std::unique_ptr<MonolithicHandler> cameraFileHandler)
    : CaptureHandler("TavrinCaptureHandler")
    , m_screenFileCaptureHandler(std::move(screenFileHandler))
    , m_cameraFileCaptureHandler(std::move(cameraFileHandler))
{
    // m_handlers holds plain pointers to the handlers owned above, screen file first, and sets the
    // order of every call that goes to both. The screen file's handler is required: it is used
    // without a null check throughout, while the camera file's may be null.
    m_handlers.push_back(m_screenFileCaptureHandler.get());
    if (m_cameraFileCaptureHandler)
        m_handlers.push_back(m_cameraFileCaptureHandler.get());
    setLevelContainer(&m_level);
}

// The camera file's handler goes first, then the screen file's.
TavrinCaptureHandler::~TavrinCaptureHandler()
{
    // Reset by hand so that the order does not hang on how the members are declared.
    m_cameraFileCaptureHandler.reset();
    m_screenFileCaptureHandler.reset();
}

// A camera issuer without a camera file goes to no file: its frames are dropped.
void TavrinCaptureHandler::addInput(VideoEventIssuer* issuer)
{
    MonolithicHandler* handler = dynamic_cast<AVFCameraInput*>(issuer) != nullptr
        ? m_cameraFileCaptureHandler.get()
        : m_screenFileCaptureHandler.get();
    // A null route is stored too; videoRoute then returns null just as for an unknown issuer, and
    // the events are dropped.
    m_videoRoutes[issuer] = handler;
    if (handler != nullptr)
        handler->addInput(issuer);
}

void TavrinCaptureHandler::addInput(AudioInput* input)
{
    // System audio belongs to the screen file. Other audio goes with the camera file if there is
    // one and otherwise joins the screen file, so unlike a camera issuer an audio input always
    // gets a route.
    const bool toCamera = dynamic_cast<BetterSystemAudioInput*>(input) == nullptr && m_cameraFileCaptureHandler;
    MonolithicHandler* handler = toCamera ? m_cameraFileCaptureHandler.get() : m_screenFileCaptureHandler.get();
    m_audioRoutes[input] = handler;
    handler->addInput(input);
}

MonolithicHandler* TavrinCaptureHandler::videoRoute(VideoEventIssuer* issuer) const
{
    const auto route = m_videoRoutes.find(issuer);
    return route != m_videoRoutes.end() ? route->second : nullptr;
}

MonolithicHandler* TavrinCaptureHandler::audioRoute(AudioInput* input) const
{
    const auto route = m_audioRoutes.find(input);
    return route != m_audioRoutes.end() ? route->second : nullptr;
}

// Events of an input that was never added are dropped.
void TavrinCaptureHandler::videoEvent(VideoEventIssuer* issuer, const CaptureBuffer& buffer)
{
    if (MonolithicHandler* handler = videoRoute(issuer))
        handler->videoEvent(issuer, buffer);
}

void TavrinCaptureHandler::videoEvent(VideoEventIssuer* issuer, const std::shared_ptr<QVXImage>& pixelBuffer,
                                      int64_t displayTime, int64_t displayDuration, int32_t timeScale)
{
    if (MonolithicHandler* handler = videoRoute(issuer))
        handler->videoEvent(issuer, pixelBuffer, displayTime, displayDuration, timeScale);
}

void TavrinCaptureHandler::videoEvent(VideoEventIssuer* issuer, const CompressedCaptureBuffer& buffer)
{
    if (MonolithicHandler* handler = videoRoute(issuer))
        handler->videoEvent(issuer, buffer);
}

void TavrinCaptureHandler::audioEvent(AudioInput* input, const uint8_t* bytes, uint32_t count,
                                      const media::AudioStreamDescription& description)
{
    if (MonolithicHandler* handler = audioRoute(input))
        handler->audioEvent(input, bytes, count, description);
}

void TavrinCaptureHandler::retainedAudioEvent(AudioInput* input, const std::shared_ptr<AudioSampleBuffer>& sampleBuffer)
{
    if (MonolithicHandler* handler = audioRoute(input))
        handler->retainedAudioEvent(input, sampleBuffer);
}

void TavrinCaptureHandler::startCapture()
{
    for (MonolithicHandler* handler : m_handlers)
        handler->startCapture();
}

void TavrinCaptureHandler::stoppingCapture()
{
    for (MonolithicHandler* handler : m_handlers)
        handler->stoppingCapture();
}

void TavrinCaptureHandler::stopCapture()
{
    for (MonolithicHandler* handler : m_handlers)
        handler->stopCapture();
}

void TavrinCaptureHandler::unpauseCapture()
{
    for (MonolithicHandler* handler : m_handlers)
        handler->unpauseCapture();
}

// Asks each handler the same question and narrows the answers to one, beginning with start. It
// serves only questions without arguments, which is why pausingCapture has its own loop.
template <typename Answer>
Answer TavrinCaptureHandler::fold(Answer start, Answer (*choose)(Answer, Answer),
                                  Answer (CaptureHandler::*ask)())
{
    Answer answer = start;
    for (MonolithicHandler* handler : m_handlers)
        answer = choose(answer, (handler->*ask)());
    return answer;
}

namespace {

// Plain functions are needed here because std::max and std::min take and return references and so
// do not fit fold's choose parameter.
double larger(double a, double b)
{
    return std::max(a, b);
}

double smaller(double a, double b)
{
    return std::min(a, b);
}

} // namespace

double TavrinCaptureHandler::prepareToPauseCapture()
{
    return fold(DBL_MIN, larger, &CaptureHandler::prepareToPauseCapture);
}

double TavrinCaptureHandler::pausingCapture(double pauseSeconds, bool flag)
{
    // DBL_MAX loses to any ordinary answer, so the smaller of the handlers' answers comes out: 0.5
    // and 0.3 give 0.3.
    double answer = DBL_MAX;
    for (MonolithicHandler* handler : m_handlers)
        answer = std::min(answer, handler->pausingCapture(pauseSeconds, flag));
    return answer;
}

double TavrinCaptureHandler::pauseCapture(double pauseSeconds)
{
    double answer = pauseSeconds;
    // Both handlers get the same pauseSeconds, not each other's result. The last answer is the one
    // returned, so it is the camera file's when there is one.
    for (MonolithicHandler* handler : m_handlers)
        answer = handler->pauseCapture(pauseSeconds);
    return answer;
}

uint64_t TavrinCaptureHandler::getNumScreenFramesWritten()
{
    // Camera frames are not counted, as they never go to this handler.
    return m_screenFileCaptureHandler->getNumScreenFramesWritten();
}

double TavrinCaptureHandler::maxSecondsRecorded()
{
    // With 12.0 seconds in one file and 11.5 in the other, this gives 12.0 and minSecondsRecorded
    // gives 11.5.
    return fold(DBL_MIN, larger, &CaptureHandler::maxSecondsRecorded);
}

double TavrinCaptureHandler::minSecondsRecorded()
{
    return fold(DBL_MAX, smaller, &CaptureHandler::minSecondsRecorded);
}

double TavrinCaptureHandler::pauseBufferLength()
{
    return fold(DBL_MAX, smaller, &CaptureHandler::pauseBufferLength);
}

double TavrinCaptureHandler::audioLevel() const
{
    // Converts a linear level to decibels: 1 gives 0 dB, 0.5 about -6 dB, and 0 gives minus
    // infinity, which callers must be ready for.
    return 20 * std::log10(m_level.load());
}
