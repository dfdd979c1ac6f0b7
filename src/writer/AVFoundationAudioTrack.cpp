#include "AVFoundationAudioTrack.h"

#include "AacEncoder.h"
#include "AssetWriter.h"
#include "AssetWriterInput.h"
#include "MediaAudioDescription.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t kBitRatePerChannel = 64000;

bool sameLayout(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b)
{
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags
        && a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame
        && a.mBitsPerChannel == b.mBitsPerChannel;
}

int16_t toInt16(const uint8_t* sample, const AudioStreamBasicDescription& description)
{
    if (description.mFormatFlags & AudioStreamBasicDescription::kFlagIsFloat) {
        float value;
        std::memcpy(&value, sample, sizeof value);
        return int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }
    if (description.mBitsPerChannel == 32) {
        int32_t value;
        std::memcpy(&value, sample, sizeof value);
        return int16_t(value >> 16);
    }
    int16_t value;
    std::memcpy(&value, sample, sizeof value);
    return value;
}

// Interleaved 16-bit integers from interleaved 16-bit, 32-bit or float PCM.
std::vector<int16_t> toInt16Interleaved(const uint8_t* bytes, uint32_t length,
                                        const AudioStreamBasicDescription& description)
{
    const uint32_t bytesPerSample = description.mBitsPerChannel / 8;
    std::vector<int16_t> samples(length / bytesPerSample);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = toInt16(bytes + i * bytesPerSample, description);
    return samples;
}

bool isConvertiblePcm(const AudioStreamBasicDescription& description)
{
    const bool isFloat = description.mFormatFlags & AudioStreamBasicDescription::kFlagIsFloat;
    return description.mFormatID == AudioStreamBasicDescription::kFormatLinearPCM
        && !(description.mFormatFlags & AudioStreamBasicDescription::kFlagIsNonInterleaved)
        && (isFloat ? description.mBitsPerChannel == 32
                    : description.mBitsPerChannel == 16 || description.mBitsPerChannel == 32)
        && description.mBytesPerFrame == description.mChannelsPerFrame * description.mBitsPerChannel / 8;
}

bool canApply(const AssetWriter& writer, const AudioOutputSettings& settings)
{
    const int rate = int(settings.sampleRate);
    if (settings.formatID == AudioStreamBasicDescription::kFormatMPEG4AAC)
        return rate >= 8000 && rate <= 96000 && (settings.numberOfChannels == 1 || settings.numberOfChannels == 2);
    if (settings.formatID == AudioStreamBasicDescription::kFormatLinearPCM)
        return writer.container() == media::MovieContainer::QuickTime && rate >= 8000 && rate <= 192000
            && settings.numberOfChannels >= 1 && settings.numberOfChannels <= 8;
    return false;
}

AudioStreamBasicDescription floatPcm(double sampleRate, uint32_t channels)
{
    AudioStreamBasicDescription description;
    description.mSampleRate = sampleRate;
    description.mFormatID = AudioStreamBasicDescription::kFormatLinearPCM;
    description.mFormatFlags = AudioStreamBasicDescription::kFlagIsFloat;
    description.mBitsPerChannel = 32;
    description.mChannelsPerFrame = channels;
    description.mBytesPerFrame = description.mBytesPerPacket = 4 * channels;
    description.mFramesPerPacket = 1;
    return description;
}

std::string describe(const AudioOutputSettings& settings)
{
    char text[160];
    std::snprintf(text, sizeof text, "{format = %08x, rate = %g, channels = %u, bit rate per channel = %u}",
                  settings.formatID, settings.sampleRate, settings.numberOfChannels,
                  settings.encoderBitRatePerChannel);
    return text;
}

} // namespace

AudioOutputSettings AudioOutputSettings::compressed(uint32_t formatID, const AudioStreamBasicDescription& description)
{
    AudioOutputSettings settings;
    settings.formatID = formatID;
    settings.sampleRate = double(int(description.mSampleRate));
    settings.numberOfChannels = description.mChannelsPerFrame;
    settings.encoderBitRatePerChannel = kBitRatePerChannel;
    return settings;
}

AudioOutputSettings AudioOutputSettings::linearPCM(float sampleRate, uint32_t channels)
{
    AudioOutputSettings settings;
    settings.formatID = AudioStreamBasicDescription::kFormatLinearPCM;
    settings.sampleRate = sampleRate;
    settings.numberOfChannels = channels;
    settings.linearPCMBitDepth = 16;
    const uint32_t tag = channels == 1 ? kLayoutTagMono : kLayoutTagStereo;
    settings.channelLayout.assign(12, 0);
    std::memcpy(settings.channelLayout.data(), &tag, sizeof tag);
    return settings;
}

std::unique_ptr<AVFoundationAudioTrack> AVFoundationAudioTrack::create(std::shared_ptr<AssetWriter> writer,
                                                                       uint32_t formatID)
{
    AudioStreamBasicDescription description;
    description.mSampleRate = 44100.0;
    description.mChannelsPerFrame = 2;
    return create(std::move(writer), formatID, description);
}

std::unique_ptr<AVFoundationAudioTrack> AVFoundationAudioTrack::create(
    std::shared_ptr<AssetWriter> writer, uint32_t formatID, const AudioStreamBasicDescription& description)
{
    if (formatID == AudioStreamBasicDescription::kFormatLinearPCM)
        return create(std::move(writer),
                      AudioOutputSettings::linearPCM(float(int(description.mSampleRate)), description.mChannelsPerFrame));
    return create(std::move(writer), AudioOutputSettings::compressed(formatID, description));
}

std::unique_ptr<AVFoundationAudioTrack> AVFoundationAudioTrack::create(std::shared_ptr<AssetWriter> writer,
                                                                       const AudioOutputSettings& settings)
{
    if (!canApply(*writer, settings)) {
        std::fprintf(stderr, "assetWriter can't handle audio outputSettings = %s\n", describe(settings).c_str());
        return nullptr;
    }
    try {
        return std::unique_ptr<AVFoundationAudioTrack>(new AVFoundationAudioTrack(std::move(writer), settings));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "AVFoundationAudioTrack: %s\n", error.what());
        return nullptr;
    }
}

AVFoundationAudioTrack::AVFoundationAudioTrack(std::shared_ptr<AssetWriter> writer,
                                               const AudioOutputSettings& settings)
    : m_settings(settings)
    , m_currentTime { 0, int32_t(settings.sampleRate) }
    , m_assetWriter(std::move(writer))
{
    media::MovieMuxer& muxer = m_assetWriter->muxer();
    int stream;
    if (settings.formatID == AudioStreamBasicDescription::kFormatLinearPCM) {
        stream = muxer.addPcmStream(timeScale(), int(settings.numberOfChannels));
    } else {
        makeEncoder(floatPcm(settings.sampleRate, settings.numberOfChannels));
        stream = muxer.addAacStream(timeScale(), m_encoder->channels(), m_encoder->audioSpecificConfig());
    }
    m_writerInput = m_assetWriter->addInput(stream);
    m_writerInput->setExpectsMediaDataInRealTime(true);
    if (m_encoder)
        m_writerInput->setDrain([this] { m_encoder->flush(); });
}

AVFoundationAudioTrack::~AVFoundationAudioTrack()
{
    endInput();
}

bool AVFoundationAudioTrack::writeAudioData(const void* bytes, int length,
                                            const AudioStreamBasicDescription& description)
{
    if (!bytes || length <= 0 || description.mBytesPerFrame == 0)
        return false;
    const int64_t position = m_currentSamplePosition;
    advanceTo(position + length / int(description.mBytesPerFrame));
    if (!waitUntilReady())
        return false;
    return appendPcm(static_cast<const uint8_t*>(bytes), uint32_t(length), description, position);
}

bool AVFoundationAudioTrack::writeRetainedAudioSample(MediaSampleBuffer&& sample)
{
    const MediaSampleBuffer taken = std::move(sample);
    const AudioStreamBasicDescription& description = taken.audioFormat;
    if (taken.data.empty() || description.mFormatID == 0 || description.mBytesPerFrame == 0)
        return false;
    if (!waitUntilReady())
        return false;
    const int64_t position = m_currentSamplePosition;
    if (!appendPcm(taken.data.data(), uint32_t(taken.data.size()), description, position))
        return false;
    advanceTo(position + int32_t(taken.data.size() / description.mBytesPerFrame));
    return true;
}

void AVFoundationAudioTrack::advanceTo(int64_t position)
{
    m_currentSamplePosition = position;
    m_currentTime = MediaTime { position, timeScale() };
}

bool AVFoundationAudioTrack::appendPcm(const uint8_t* bytes, uint32_t length,
                                       const AudioStreamBasicDescription& description, int64_t position)
{
    const bool matches = isConvertiblePcm(description) && int32_t(description.mSampleRate) == timeScale()
        && description.mChannelsPerFrame == m_settings.numberOfChannels;
    const bool appended = matches
        && (m_encoder ? encodeAac(bytes, length, description) : writePcm(bytes, length, description, position));
    if (!appended)
        std::fprintf(stderr, "m_assetWriter.error = %s\n",
                     matches ? m_assetWriter->error().c_str() : "audio layout differs from the track's");
    return appended;
}

void AVFoundationAudioTrack::makeEncoder(const AudioStreamBasicDescription& input)
{
    const int64_t bitRate = int64_t(m_settings.encoderBitRatePerChannel) * m_settings.numberOfChannels;
    m_encoder = std::make_unique<media::AacEncoder>(mediaAudioDescription(input), bitRate);
    m_encoderInput = input;
    m_encoder->setPacketHandler([this](const media::AacEncoder::Packet& packet) {
        const media::MoviePacket moviePacket { { packet.data, packet.size }, packet.pts, packet.pts,
                                               packet.duration, { 1, timeScale() }, true };
        m_lastAppendSucceeded = m_writerInput->append(moviePacket) && m_lastAppendSucceeded;
    });
}

bool AVFoundationAudioTrack::encodeAac(const uint8_t* bytes, uint32_t length,
                                       const AudioStreamBasicDescription& description)
{
    try {
        // The encoder takes the layout of the first block; the stream's
        // configuration does not depend on it.
        if (!sameLayout(description, m_encoderInput)) {
            if (m_encoderUsed)
                return false;
            makeEncoder(description);
        }
        m_encoderUsed = true;
        m_lastAppendSucceeded = true;
        m_encoder->encode(bytes, length);
        return m_lastAppendSucceeded;
    } catch (const std::exception& error) {
        m_assetWriter->fail(error.what());
        return false;
    }
}

bool AVFoundationAudioTrack::writePcm(const uint8_t* bytes, uint32_t length,
                                      const AudioStreamBasicDescription& description, int64_t position)
{
    const std::vector<int16_t> samples = toInt16Interleaved(bytes, length, description);
    const auto* data = reinterpret_cast<const uint8_t*>(samples.data());
    const int64_t frames = int64_t(samples.size() / m_settings.numberOfChannels);
    const media::MoviePacket packet { { data, samples.size() * sizeof(int16_t) }, position, position, frames,
                                      { 1, timeScale() }, true };
    return m_writerInput->append(packet);
}
