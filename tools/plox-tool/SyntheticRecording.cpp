/*
 * Writes a recording from generated pictures and sound, one audio block at a time. write opens the
 * sources, creates the writer and tracks, then runs writeBlock, which updates the pause state and
 * delivers the video due by the end of the block, then the audio. Events go to a GenericPauser per
 * track, which calls back into processEvent for encoding. m_state and m_pauseTime carry a pause
 * from block to block. Time is worked out from block numbers, not from a clock.
 */
#include "SyntheticRecording.h"

#include "AACEncoder.h"
#include "AACTrack.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "Writer.h"

#include "QVXImage.h"
#include "SyntheticScreenSource.h"
#include "SyntheticToneSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace ploxtool {

namespace {

// The creator the recorder signs its recordings with.
constexpr const char* kCreatorName = "Vorlesk";
constexpr const char* kCreatorVersion = "1.0.0";
// How close to the pause time each input must come, as the recorder allows.
constexpr double kVideoTolerance = 1.0 / 30;

using QVXCapture::SyntheticScreenSource;

} // namespace

SyntheticRecording::SyntheticRecording(std::string path, Settings settings)
    : m_path(std::move(path))
    , m_settings(settings)
{
}

SyntheticRecording::~SyntheticRecording() = default;

void SyntheticRecording::write()
{
    // Comes first so that a source that cannot be opened throws before the writer for m_path is
    // created.
    openSources();
    m_writer = PLOX::Writer::create(m_path, PLOX::CreatorAttributes(kCreatorName, kCreatorVersion));
    createTracks();
    // Rounds to whole blocks, so the length can differ from the request by up to half a block.
    // With 1000 frames a second and blocks of 300, for example, 2 s is 6.67 blocks and becomes 7.
    const auto blocks = std::llround(m_settings.seconds * kSampleRate / kAudioBlockFrames);
    for (std::int64_t block = 0; block < blocks; ++block)
        writeBlock(block);
    // The simulated crash in writeBlock ends the process before this call, which leaves a
    // recording that was never closed.
    m_writer->close();
}

void SyntheticRecording::openSources()
{
    m_screen = std::make_unique<SyntheticScreenSource>(SyntheticScreenSource::Pattern::Screen, kScreenWidth,
                                                       kScreenHeight, kScreenFramesPerSecond, true, false, nullptr);
    if (m_settings.camera)
        m_camera = std::make_unique<SyntheticScreenSource>(SyntheticScreenSource::Pattern::Camera, kCameraWidth,
                                                           kCameraHeight, kCameraFramesPerSecond, false, false,
                                                           nullptr);
    m_tone = std::make_unique<QVXCapture::SyntheticToneSource>(
        media::AudioStreamDescription::linearPCM(kSampleRate, 1, 16, false), kToneFrequency, kAudioBlockFrames,
        false, nullptr);
    if (!m_screen->open() || (m_camera && !m_camera->open()) || !m_tone->open())
        throw std::runtime_error("the synthetic sources cannot be opened");
}

void SyntheticRecording::createTracks()
{
    m_screenTrack = m_writer->createH264Track(kScreenWidth, kScreenHeight, kScreenFramesPerSecond,
                                              PLOX::TrackTagScreen, -1, false);
    m_screenPauser = std::make_unique<QVXCapture::GenericPauser<VideoEvent>>(*this, kVideoTolerance);
    // Without a camera its track and pauser stay null, which videoPausers and deliverVideoUpTo
    // check for.
    if (m_camera) {
        m_cameraTrack = m_writer->createH264Track(kCameraWidth, kCameraHeight, kCameraFramesPerSecond,
                                                  PLOX::TrackTagCamera, -1, false);
        m_cameraPauser = std::make_unique<QVXCapture::GenericPauser<VideoEvent>>(*this, kVideoTolerance);
    }
    const auto format = PLOX::AudioFormat::create16BitSignedInterleaved(kSampleRate, 1);
    PLOX::AACSettings settings;
    settings.objectType = PLOX::AACSettings::kObjectTypeLC;
    settings.bitsPerSample = 16;
    settings.numChannels = 1;
    settings.sampleRate = kSampleRate;
    // The recorder mixes its audio inputs into the system-audio track.
    m_audioTrack = m_writer->createAACTrack(format, PLOX::TrackTagSystemAudio,
                                            PLOX::AACEncoder::create(format, settings));
    // Sound can be cut at a single sample, so its tolerance is one sample period and not a video
    // frame.
    m_audioPauser = std::make_unique<QVXCapture::GenericPauser<AudioEvent>>(*this, 1.0 / kSampleRate);
}

void SyntheticRecording::writeBlock(std::int64_t block)
{
    // Worked out from the block number instead of by adding up durations, so rounding errors do
    // not build up over a long recording.
    const double start = static_cast<double>(block * kAudioBlockFrames) / kSampleRate;
    // _Exit runs no destructors and flushes no stdio buffers, so the writer gets no chance to
    // finish the file. The status is 0 because this stop was asked for.
    if (m_settings.crashAt && start >= *m_settings.crashAt) {
        std::fprintf(stderr, "plox-tool write: stopped abruptly at %.2f s\n", start);
        std::_Exit(0);
    }
    // The pause state is settled before anything is delivered, so the video and audio of one block
    // see the same state.
    followPause(start);
    deliverVideoUpTo(static_cast<double>((block + 1) * kAudioBlockFrames) / kSampleRate);
    deliverAudioBlock();
}

// The engine's side of a pause: every input is asked how far it got, the
// furthest names the pause time, inputs short of it go on until they reach
// it, and then nothing is delivered until the resume.
void SyntheticRecording::followPause(double captureTime)
{
    // The upper bound keeps a finished pause from starting again: with a pause from 3 to 5, blocks
    // after the resume also start later than 3. Settings must hold resumeAt whenever pauseAt is
    // set.
    if (m_state == State::Recording && m_settings.pauseAt && captureTime >= *m_settings.pauseAt &&
        captureTime < *m_settings.resumeAt)
        startPausing();
    // These are separate checks and not else branches, so one call can go from Recording to Paused
    // when every input is already far enough. Otherwise the state stays Pausing, this block is
    // still delivered, and the next call asks again.
    if (m_state == State::Pausing && allReachedPauseTime()) {
        for (auto* pauser : videoPausers())
            pauser->pauseCapture();
        m_audioPauser->pauseCapture();
        m_state = State::Paused;
    }
    if (m_state == State::Paused && captureTime >= *m_settings.resumeAt)
        m_state = State::Recording;
}

void SyntheticRecording::startPausing()
{
    // Each pauser answers with how far it got. The maximum is taken because an input can go on to
    // a later time but cannot take back what it has delivered.
    m_pauseTime = m_audioPauser->prepareForPausing();
    for (auto* pauser : videoPausers())
        m_pauseTime = std::max(m_pauseTime, pauser->prepareForPausing());
    m_state = State::Pausing;
}

bool SyntheticRecording::allReachedPauseTime()
{
    bool reached = m_audioPauser->pausingCapture(m_pauseTime, false) >= m_pauseTime;
    // The call stands to the left of reached so that each pauser is asked, even after an earlier
    // one fell short. The other way round, && would skip it.
    for (auto* pauser : videoPausers())
        reached = pauser->pausingCapture(m_pauseTime, false) >= m_pauseTime && reached;
    return reached;
}

std::vector<QVXCapture::GenericPauser<VideoEvent>*> SyntheticRecording::videoPausers() const
{
    // The pointers are borrowed from the unique_ptr members, and the screen's pauser must exist by
    // now.
    std::vector<QVXCapture::GenericPauser<VideoEvent>*> pausers{m_screenPauser.get()};
    if (m_cameraPauser)
        pausers.push_back(m_cameraPauser.get());
    return pausers;
}

void SyntheticRecording::deliverVideoUpTo(double captureTime)
{
    struct Input {
        SyntheticScreenSource* source;
        QVXCapture::GenericPauser<VideoEvent>* pauser;
        PLOX::VideoTrack* track;
        double framesPerSecond;
        // Refers to the member counter, so the increments below last into the next block.
        std::int64_t& nextFrame;
    };
    const Input inputs[] = {
        {m_screen.get(), m_screenPauser.get(), m_screenTrack.get(), kScreenFramesPerSecond, m_nextScreenFrame},
        {m_camera.get(), m_cameraPauser.get(), m_cameraTrack.get(), kCameraFramesPerSecond, m_nextCameraFrame},
    };
    for (const auto& input : inputs) {
        if (!input.source)
            continue;
        // Frame n is due at n / framesPerSecond. At 10 frames a second, a block ending at 0.25 s
        // takes frames 0, 1 and 2, and frame 3 waits for a later block.
        for (; input.nextFrame / input.framesPerSecond < captureTime; ++input.nextFrame) {
            VideoEvent event{{}, input.framesPerSecond, input.track};
            // A paused source still runs on, as a screen does; its frames are simply not delivered.
            if (input.source->read(event.frame) && m_state != State::Paused)
                input.pauser->event(event);
        }
    }
}

void SyntheticRecording::deliverAudioBlock()
{
    AudioEvent event;
    // The read comes first in the condition so that the tone also runs on during a pause. With the
    // order swapped it would resume where it had stopped.
    if (m_tone->read(event.chunk) && m_state != State::Paused)
        m_audioPauser->event(event);
}

bool SyntheticRecording::processEvent(const VideoEvent& event)
{
    // The event carries its track, so this one method serves both screen and camera. The row
    // length is taken from the image and not worked out from the width, so any padding is counted.
    const QVXImage& image = *event.frame.image;
    event.track->encodeFrame(image.m_data, event.frame.framePeriods, PLOX::kPixelFormatBGRA,
                             static_cast<int>(image.getNumRowBytes()));
    return true;
}

bool SyntheticRecording::processEvent(const AudioEvent& event)
{
    // There is one audio track, so unlike a video event this one does not need to name its target.
    m_audioTrack->writeData(event.chunk.bytes.data(), static_cast<int>(event.chunk.bytes.size()));
    return true;
}

} // namespace ploxtool
