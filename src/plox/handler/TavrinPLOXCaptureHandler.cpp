/*
 * Records one video input and one microphone into a single file. Frames from the chosen input are
 * checked, scaled down if too large and encoded at once, while microphone sound goes through
 * m_microphonePauser, which passes it back to processEvent for the AAC track. The video track is
 * made in addInput and the sound track at the first sound, both under m_mutex and both from
 * m_writer. stopCapture ends the pauser before it closes the writer, so later events have no open
 * file to go to.
 */
#include "TavrinPLOXCaptureHandler.h"

#include "AACEncoder.h"
#include "AACSettings.h"
#include "AACTrack.h"
#include "AudioFormat.h"
#include "CreatorAttributes.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "ULVOSystemAudioInput.h"
#include "VideoEventIssuer.h"
#include "Writer.h"

#include <algorithm>

using namespace QVXCapture;

namespace {

constexpr const char* kCreatorName = "Tavrin";

// Has to agree with isMicrophoneFormat and microphoneSettings: samples reach the track
// unconverted, so a rate or width changed in one place must change in all three.
PLOX::AudioFormat microphoneFormat()
{
    return PLOX::AudioFormat(44100, 1, 32, true, true);
}

PLOX::AACSettings microphoneSettings()
{
    PLOX::AACSettings settings;
    settings.objectType = PLOX::AACSettings::kObjectTypeLC;
    settings.bitsPerSample = 32;
    settings.numChannels = 1;
    settings.sampleRate = 44100;
    return settings;
}

} // namespace

// The pauser is given the length of one sample, 1 / 44100 or about 22.7 microseconds; the constant
// is a double, so this is no integer division. The silence buffer's 44100 zero bytes are 11025
// float samples, a quarter of a second.
TavrinPLOXCaptureHandler::TavrinPLOXCaptureHandler(const std::string& path, const std::string& version)
    : m_writer(PLOX::Writer::create(path, PLOX::CreatorAttributes(kCreatorName, version)))
    , m_microphonePauser(*this, 1 / kMicrophoneSampleRate)
    , m_silence(kSilencePieceBytes, 0)
{
}

TavrinPLOXCaptureHandler::~TavrinPLOXCaptureHandler() = default;

// The first video input is the one recorded, scaled down whole when a side exceeds 4096.
void TavrinPLOXCaptureHandler::addInput(VideoEventIssuer* issuer)
{
    std::lock_guard lock(m_mutex);
    if (m_videoInput != nullptr || issuer == nullptr)
        return;
    auto width = static_cast<std::uint32_t>(issuer->captureRect().width);
    auto height = static_cast<std::uint32_t>(issuer->captureRect().height);
    // One factor for both sides keeps the proportions, and fractions are cut off: 8192x4320 gives
    // 4096 / 8192 = 0.5 and so 4096x2160. The image for the scaled frames is made once, here.
    if (width > kMaxSide || height > kMaxSide) {
        const double factor = double(kMaxSide) / std::max(width, height);
        width = static_cast<std::uint32_t>(width * factor);
        height = static_cast<std::uint32_t>(height * factor);
        m_scaled = std::make_unique<QVXImage>(width, height, kQVXPixelFormatBGRA, 4, nullptr);
    }
    m_videoTrack = m_writer->createH264Track(width, height, issuer->frameRate(), PLOX::TrackTagScreen, -1, false);
    // Set after the track exists, because encode uses m_videoTrack without a null check once an
    // issuer matches.
    m_videoInput = issuer;
}

void TavrinPLOXCaptureHandler::videoEvent(VideoEventIssuer* issuer, const CaptureBuffer& buffer)
{
    if (issuer == m_videoInput && buffer.image)
        encode(*buffer.image, buffer.numFramePeriods);
}

void TavrinPLOXCaptureHandler::videoEvent(VideoEventIssuer* issuer, const std::shared_ptr<QVXImage>& pixelBuffer,
                                          int64_t, int64_t, int32_t)
{
    // This form brings no count of frame periods and its times are not used, so each image counts
    // as one period.
    if (issuer == m_videoInput && pixelBuffer)
        encode(*pixelBuffer, 1);
}

void TavrinPLOXCaptureHandler::videoEvent(VideoEventIssuer*, const CompressedCaptureBuffer&)
{
}

// A frame of another size than the input promised is dropped.
void TavrinPLOXCaptureHandler::encode(const QVXImage& image, std::uint32_t framePeriods)
{
    const tagQVXRect& rect = m_videoInput->captureRect();
    // encodeFrame is told no width or height, so a wrong size has to be caught here, before the
    // pixels are read.
    if (image.m_data == nullptr || image.m_width != std::uint32_t(rect.width) ||
        image.m_height != std::uint32_t(rect.height) || image.m_pixelFormat != kQVXPixelFormatBGRA)
        return;
    if (!m_scaled) {
        m_videoTrack->encodeFrame(image.m_data, framePeriods, PLOX::kPixelFormatBGRA,
                                  static_cast<int>(image.getNumRowBytes()));
        return;
    }
    // Each frame overwrites the image made in addInput, so scaling allocates no new target image.
    m_scaler.scale({image.m_data, image.m_width, image.m_height, image.getNumRowBytes()},
                   {m_scaled->m_data, m_scaled->m_width, m_scaled->m_height, m_scaled->getNumRowBytes()});
    m_videoTrack->encodeFrame(m_scaled->m_data, framePeriods, PLOX::kPixelFormatBGRA,
                              static_cast<int>(m_scaled->getNumRowBytes()));
}

// Audio inputs need no registration: audioEvent tells the microphone by the input's type and
// format as sound arrives.
void TavrinPLOXCaptureHandler::addInput(AudioInput*)
{
}

bool TavrinPLOXCaptureHandler::isMicrophoneFormat(const media::AudioStreamDescription& description)
{
    // An exact match, since nothing is resampled or mixed: sound at 48000 Hz or with two channels
    // is dropped.
    return description.isFloat() && description.bitsPerChannel == 32 && description.channelsPerFrame == 1 &&
        description.sampleRate == kMicrophoneSampleRate;
}

// System audio is not recorded in this file.
void TavrinPLOXCaptureHandler::audioEvent(AudioInput* input, const uint8_t* bytes, uint32_t count,
                                          const media::AudioStreamDescription& description)
{
    // Any input that is not system audio counts as the microphone, a null one included. Null bytes
    // are let through too; processEvent turns them into silence.
    if (dynamic_cast<ULVOSystemAudioInput*>(input) == nullptr && isMicrophoneFormat(description))
        m_microphonePauser.event(AudioEventInfo(input, bytes, count, description));
}

void TavrinPLOXCaptureHandler::retainedAudioEvent(AudioInput* input,
                                                  const std::shared_ptr<AudioSampleBuffer>& sampleBuffer)
{
    if (sampleBuffer)
        audioEvent(input, sampleBuffer->bytes.data(), static_cast<uint32_t>(sampleBuffer->bytes.size()),
                   sampleBuffer->description);
}

// The microphone's track is made with its first sound, so a recording without one has none.
bool TavrinPLOXCaptureHandler::processEvent(const AudioEventInfo& event)
{
    // The lock covers the creation of the track, not the writing, so addInput need not wait for
    // the encoder. The local pointer keeps the track alive meanwhile.
    std::unique_lock lock(m_mutex);
    if (!m_microphoneTrack)
        m_microphoneTrack = m_writer->createAACTrack(microphoneFormat(), PLOX::TrackTagMicrophone,
                                                     PLOX::AACEncoder::create(microphoneFormat(), microphoneSettings()));
    const auto track = m_microphoneTrack;
    lock.unlock();
    // Muting is checked as sound leaves the pauser, not as it arrives. Writing silence instead of
    // skipping keeps later sound at its right time.
    if (event.bytes() == nullptr || m_microphoneMuted)
        writeSilence(*track, event.length());
    else
        track->writeData(event.bytes(), static_cast<int>(event.length()));
    return true;
}

void TavrinPLOXCaptureHandler::writeSilence(PLOX::AACTrack& track, std::uint32_t length)
{
    // A length of 100000 is written as 44100, 44100 and 11800 bytes. A full piece is a multiple of
    // the 4-byte sample, so no sample is split between pieces.
    for (std::uint32_t written = 0; written < length;) {
        const std::uint32_t piece = std::min(length - written, kSilencePieceBytes);
        track.writeData(m_silence.data(), static_cast<int>(piece));
        written += piece;
    }
}

void TavrinPLOXCaptureHandler::startCapture()
{
    m_microphonePauser.startCapture();
}

void TavrinPLOXCaptureHandler::stopCapture()
{
    // The pauser stops first, so that any sound it still hands to processEvent meets an open
    // writer.
    m_microphonePauser.stopCapture();
    m_writer->close();
}

double TavrinPLOXCaptureHandler::prepareToPauseCapture()
{
    return m_microphonePauser.prepareForPausing();
}

double TavrinPLOXCaptureHandler::pausingCapture(double pauseSeconds, bool flag)
{
    return m_microphonePauser.pausingCapture(pauseSeconds, flag);
}

double TavrinPLOXCaptureHandler::pauseCapture(double pauseSeconds)
{
    // The caller's figure is returned unchanged. Pausing concerns the microphone alone; videoEvent
    // does not ask the pauser.
    m_microphonePauser.pauseCapture();
    return pauseSeconds;
}

double TavrinPLOXCaptureHandler::minSecondsRecorded()
{
    // Counted from the microphone's sound; video frames do not add to it.
    return m_microphonePauser.numSecondsRecorded();
}

double TavrinPLOXCaptureHandler::pauseBufferLength()
{
    return m_microphonePauser.pauseBufferLength();
}
