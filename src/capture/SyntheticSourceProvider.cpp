/*
 * Builds made-up capture sources from one set of options. Screen, camera, microphone and system
 * audio get the same shared clock, which lives as long as the provider or a holder of a copied
 * pointer needs it; slides are timed by their interval alone. Device IDs are checked here, so a
 * wrong one gives a null source, while other unusable settings show up only when the source is
 * opened or read.
 */
#include "SyntheticSourceProvider.h"

#include "CaptureOptions.h"

#include "SyntheticScreenSource.h"
#include "SyntheticSlideSource.h"
#include "SyntheticToneSource.h"

namespace QVXCapture {

// A constructor of its own, because Options{} cannot be a default argument inside the class: its
// member initializers count as complete only where the outer class ends.
SyntheticSourceProvider::SyntheticSourceProvider()
    : SyntheticSourceProvider(Options{})
{
}

SyntheticSourceProvider::SyntheticSourceProvider(Options options)
    : m_options(std::move(options))
    , m_clock(std::make_shared<SyntheticClock>())
{
}

// The rectangle is ignored: the pattern depends on the size asked for, not on a place on the
// screen.
std::unique_ptr<CaptureSource<VideoFrame>> SyntheticSourceProvider::createScreenSource(const FloatRect&,
                                                                                       uint32_t width,
                                                                                       uint32_t height,
                                                                                       double frameRate,
                                                                                       bool drawCursor)
{
    return std::make_unique<SyntheticScreenSource>(SyntheticScreenSource::Pattern::Screen, width, height, frameRate,
                                                   drawCursor, m_options.paced, m_clock);
}

std::unique_ptr<CaptureSource<VideoFrame>> SyntheticSourceProvider::createCameraSource(const std::string& uniqueID,
                                                                                       uint32_t width,
                                                                                       uint32_t height,
                                                                                       double frameRate)
{
    // A null source is an answer callers must expect; VideoEventIssuer, for one, then fails to
    // open.
    if (uniqueID != m_options.cameraUniqueID)
        return nullptr;
    return std::make_unique<SyntheticScreenSource>(SyntheticScreenSource::Pattern::Camera, width, height, frameRate,
                                                   false, m_options.paced, m_clock);
}

std::unique_ptr<CaptureSource<AudioChunk>> SyntheticSourceProvider::createMicrophoneSource(
    const std::string& uniqueID, const media::AudioStreamDescription& format)
{
    // The default microphone is accepted beside the configured ID, so a caller that chose no
    // device still gets the tone.
    if (uniqueID != CaptureOptions::kDefaultMicrophone && uniqueID != m_options.microphoneUniqueID)
        return nullptr;
    return std::make_unique<SyntheticToneSource>(format, m_options.microphoneFrequency, m_options.audioChunkFrames,
                                                 m_options.paced, m_clock);
}

std::unique_ptr<CaptureSource<AudioChunk>> SyntheticSourceProvider::createSystemAudioSource()
{
    // The caller has no say in this format. 32-bit samples must be floats here, as the tone
    // source's open() refuses 32-bit integers. With the default 441 frames a chunk lasts 10 ms.
    return std::make_unique<SyntheticToneSource>(media::AudioStreamDescription::linearPCM(44100, 2, 32, true),
                                                 m_options.systemAudioFrequency, m_options.audioChunkFrames,
                                                 m_options.paced, m_clock);
}

std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> SyntheticSourceProvider::createSlideSource()
{
    // With the default count of 0 there is still a source, and its first read returns false.
    return std::make_unique<SyntheticSlideSource>(m_options.slideCount, m_options.slideInterval, m_options.paced);
}

// Lists the same ID that createCameraSource accepts, so a camera picked from this list can be
// created.
std::vector<CameraDevice> SyntheticSourceProvider::cameraDevices()
{
    return {CameraDevice{m_options.cameraUniqueID, "Synthetic Camera", 1280, 720}};
}

} // namespace QVXCapture
