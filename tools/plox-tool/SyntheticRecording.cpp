#include "SyntheticRecording.h"

#include "TestPattern.h"
#include "ToneGenerator.h"

#include "AACEncoder.h"
#include "AACTrack.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "Writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ploxtool {

namespace {

constexpr double kToneAmplitude = 0.25;
// The version the tool signs its recordings with, in the recorder's manner.
constexpr const char* kCreatorName = "Vorlesk";
constexpr const char* kCreatorVersion = "1.0.0";

} // namespace

SyntheticRecording::SyntheticRecording(std::string path, Settings settings)
    : m_path(std::move(path))
    , m_settings(settings)
{
}

SyntheticRecording::~SyntheticRecording() = default;

void SyntheticRecording::write()
{
    m_writer = PLOX::Writer::create(m_path, PLOX::CreatorAttributes(kCreatorName, kCreatorVersion));
    createTracks();
    const auto blocks = std::llround(m_settings.seconds * kSampleRate / kAudioBlockFrames);
    for (std::int64_t block = 0; block < blocks; ++block)
        writeBlock(block);
    m_writer->close();
}

void SyntheticRecording::createTracks()
{
    m_screenPattern = std::make_unique<TestPattern>(kScreenWidth, kScreenHeight);
    m_screenTrack = m_writer->createH264Track(kScreenWidth, kScreenHeight, kScreenFramesPerSecond,
                                              PLOX::TrackTagScreen, -1, false);
    if (m_settings.camera) {
        m_cameraPattern = std::make_unique<TestPattern>(kCameraWidth, kCameraHeight);
        m_cameraTrack = m_writer->createH264Track(kCameraWidth, kCameraHeight, kCameraFramesPerSecond,
                                                  PLOX::TrackTagCamera, -1, false);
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
    m_tone = std::make_unique<ToneGenerator>(kToneFrequency, kSampleRate, kToneAmplitude);
}

void SyntheticRecording::writeBlock(std::int64_t block)
{
    const double start = static_cast<double>(block * kAudioBlockFrames) / kSampleRate;
    if (m_settings.crashAt && start >= *m_settings.crashAt) {
        std::fprintf(stderr, "plox-tool write: stopped abruptly at %.2f s\n", start);
        std::_Exit(0);
    }
    writeVideoUpTo(static_cast<double>((block + 1) * kAudioBlockFrames) / kSampleRate);
    writeAudioBlock(block);
}

bool SyntheticRecording::isPaused(double captureTime) const
{
    return m_settings.pauseAt && m_settings.resumeAt && captureTime >= *m_settings.pauseAt &&
           captureTime < *m_settings.resumeAt;
}

void SyntheticRecording::writeVideoUpTo(double captureTime)
{
    for (; m_nextScreenFrame / kScreenFramesPerSecond < captureTime; ++m_nextScreenFrame) {
        if (!isPaused(m_nextScreenFrame / kScreenFramesPerSecond))
            m_screenTrack->encodeFrame(m_screenPattern->frame(m_nextScreenFrame), 1, PLOX::kPixelFormatBGRA,
                                       m_screenPattern->rowBytes());
    }
    if (!m_cameraTrack)
        return;
    for (; m_nextCameraFrame / kCameraFramesPerSecond < captureTime; ++m_nextCameraFrame) {
        if (!isPaused(m_nextCameraFrame / kCameraFramesPerSecond))
            m_cameraTrack->encodeFrame(m_cameraPattern->frame(m_nextCameraFrame), 1, PLOX::kPixelFormatBGRA,
                                       m_cameraPattern->rowBytes());
    }
}

void SyntheticRecording::writeAudioBlock(std::int64_t block)
{
    const std::int64_t firstSample = block * kAudioBlockFrames;
    if (isPaused(static_cast<double>(firstSample) / kSampleRate))
        return;
    std::vector<std::int16_t> samples(kAudioBlockFrames);
    m_tone->fill(samples.data(), kAudioBlockFrames, firstSample);
    m_audioTrack->writeData(reinterpret_cast<const std::uint8_t*>(samples.data()),
                            static_cast<int>(samples.size() * sizeof(std::int16_t)));
}

} // namespace ploxtool
