/*
 * Turns PCM of arbitrary block lengths into AAC packets for an output handler. Input passes
 * through the divider, then through the resampler when the rates differ, and then into the
 * encoder, whose packet callback forwards the result. The constructor fixes this chain, and
 * finalize ends it once; data arriving afterwards is ignored.
 */
#include "FFmpegAACEncoder.h"

#include "AACEncoderOutputHandler.h"

#include "AacEncoder.h"
#include "SampleRateConverter.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace PLOX {

namespace {

// The rates the AAC encoder offers, ascending.
constexpr std::uint32_t kOfferedSampleRates[] = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                                  32000, 44100, 48000, 64000, 88200, 96000};

// Refuses zero or negative values and depths that are not whole bytes: 16 passes, 12 throws.
media::AudioStreamDescription inputDescription(const AudioFormat& format)
{
    if (format.sampleRate() <= 0 || format.numChannels() <= 0 || format.bitDepth() <= 0 ||
        format.bitDepth() % 8 != 0)
        throw std::runtime_error("AACEncoder: invalid PCM format");
    return media::AudioStreamDescription::linearPCM(format.sampleRate(), format.numChannels(), format.bitDepth(),
                                                    format.isFloat(), true);
}

} // namespace

std::shared_ptr<AACEncoder> AACEncoder::create(const AudioFormat& format, const AACSettings& settings)
{
    return std::make_shared<FFmpegAACEncoder>(format, settings);
}

// Relies on the table being ascending. 44100 is returned as it is; 50000 passes 48000, meets 64000
// and throws, as does anything below 7350; 192000 runs off the end and gives 96000.
std::uint32_t FFmpegAACEncoder::outputSampleRate(std::uint32_t requested)
{
    for (const std::uint32_t offered : kOfferedSampleRates) {
        if (offered == requested)
            return offered;
        if (offered > requested)
            throw std::runtime_error("Unsupported Sample Rate");
    }
    return std::end(kOfferedSampleRates)[-1];
}

// The stream is produced at the settings' rate: PCM at another rate is
// resampled on its way to the encoder.
FFmpegAACEncoder::FFmpegAACEncoder(const AudioFormat& format, const AACSettings& settings)
    : m_format(format)
{
    const std::uint32_t rate = outputSampleRate(settings.sampleRate);
    media::AudioStreamDescription pcm = inputDescription(format);
    if (rate != static_cast<std::uint32_t>(format.sampleRate())) {
        m_resampler = std::make_unique<media::SampleRateConverter>();
        if (!m_resampler->init(pcm, rate))
            throw std::runtime_error("AACEncoder: cannot resample the PCM to the stream's rate");
        // The encoder must be set up for what the resampler delivers, not for the caller's PCM.
        pcm = m_resampler->outputASBD();
    }
    m_encoder = std::make_unique<media::AacEncoder>(pcm);
    // The handler is looked up for each packet, so it may be set after construction; packets that
    // come while it is null are dropped. The callback holds this, so the object must stay at its
    // address.
    m_encoder->setPacketHandler([this](const media::AacEncoder::Packet& packet) {
        if (m_outputHandler)
            m_outputHandler->receivedAACSample(packet.data, static_cast<std::uint32_t>(packet.size));
    });
    // The chunk is measured in the caller's format, because cutting happens before resampling.
    m_divider.setDesiredSize(media::AacEncoder::kFramesPerPacket * format.blockSize());
}

FFmpegAACEncoder::~FFmpegAACEncoder() = default;

void FFmpegAACEncoder::encodeData(const std::uint8_t* bytes, std::uint32_t length)
{
    if (m_finalized || length == 0)
        return;
    if (m_divider.filter(bytes, length))
        encodeWholeFrames(m_divider.output(), m_divider.outputSize());
    else
        encodeWholeFrames(bytes, length);
}

void FFmpegAACEncoder::encodeWholeFrames(const std::uint8_t* bytes, std::uint32_t length)
{
    // The divider answers with 0 bytes while it is still collecting its first whole chunk.
    if (length == 0)
        return;
    if (!m_resampler) {
        m_encoder->encode(bytes, length);
        return;
    }
    const void* converted = nullptr;
    std::uint32_t convertedLength = 0;
    m_resampler->convertData(bytes, length, &converted, &convertedLength);
    // A conversion may yield no output for a given input, and then the encoder is not called.
    if (convertedLength > 0)
        m_encoder->encode(converted, convertedLength);
}

void FFmpegAACEncoder::finalize()
{
    if (m_finalized)
        return;
    m_finalized = true;
    m_encoder->flush();
}

// Reads the values back from the encoder instead of repeating the requested settings, so a request
// for 192000 is not reported merely because it was asked for.
AACSettings FFmpegAACEncoder::aacSettings() const
{
    AACSettings settings;
    settings.objectType = AACSettings::kObjectTypeLC;
    settings.bitRate = static_cast<std::uint32_t>(m_encoder->bitRate());
    settings.bitsPerSample = 0;
    settings.numChannels = static_cast<std::uint8_t>(m_encoder->channels());
    settings.sampleRate = static_cast<std::uint32_t>(m_encoder->sampleRate());
    return settings;
}

} // namespace PLOX
