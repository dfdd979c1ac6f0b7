/*
 * Encodes audio to AAC and hands the packets to a registered output. Input passes through the
 * divider, which is set to one packet's worth of bytes, then to the converter, whose packet
 * handler collects the results of a block before they are delivered one by one. The bit rate can
 * be changed only until the first block has been encoded, since changing it replaces the
 * converter. Refused settings and formats are thrown as runtime errors that carry a status code.
 */
#include "AACEncoder.h"

#include "AacEncoder.h"
#include "DataDivider.h"
#include "FFmpegLogging.h"
#include "MediaAudioDescription.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Status codes of the failures, as four-character codes.
constexpr int32_t kUnsupportedFormat = 0x666D743F; // 'fmt?'
constexpr int32_t kBadParameter = -50;
constexpr int32_t kPropertyNotSupported = 0x70726F70; // 'prop'
constexpr int kHighestQuality = 127;

// Zero passes silently, so callers can hand in a condition's result directly. A quality of 128
// throws "unable to set quality:-50".
void throwIfError(const char* message, int32_t status)
{
    if (status != 0)
        throw std::runtime_error(std::string(message) + ":" + std::to_string(status));
}

} // namespace

struct AACEncoder::AACEncoderImpl {
    std::unique_ptr<media::AacEncoder> converter;
    AudioStreamBasicDescription inputFormat;
    AudioStreamBasicDescription outputFormat;
    // Not owned, so it must stay valid while set. Without one, packets are encoded and dropped.
    AACEncoderOutput* output = nullptr;
    DataDivider divider { DataDivider::kDefaultDesiredSize, DataDivider::SizeReport::Printed };
    bool hasEncoded = false;
    // The packets of one block, one after the other, and where each lies.
    std::vector<uint8_t> packets;
    // Offsets instead of pointers, because the packet bytes may move in memory as the vector
    // grows.
    std::vector<AudioStreamPacketDescription> descriptions;

    // Any failure to build the encoder becomes the one unsupported-format error. The old converter
    // is replaced only on success, so a refused bit rate leaves it in use. The handler captures
    // this object, which therefore must not move; the owning pointer sees to that.
    void makeConverter(int64_t bitRate)
    {
        try {
            converter = std::make_unique<media::AacEncoder>(mediaAudioDescription(inputFormat), bitRate);
        } catch (const std::exception&) {
            throwIfError("AudioConverterNew failed", kUnsupportedFormat);
        }
        converter->setPacketHandler([this](const media::AacEncoder::Packet& packet) {
            // Must precede the append, as the size so far is where this packet starts. Packets of
            // 300 and 200 bytes get offsets 0 and 300.
            descriptions.push_back({ int64_t(packets.size()), 0, uint32_t(packet.size) });
            packets.insert(packets.end(), packet.data, packet.data + packet.size);
        });
    }

    // The rate test is written as a negation so that NaN is refused too.
    void setup(const AudioStreamBasicDescription& input, uint32_t outputFormatID)
    {
        limitFFmpegLoggingToWarnings();
        if (outputFormatID != AudioStreamBasicDescription::kFormatMPEG4AAC)
            throwIfError("unable to create output asbd", kUnsupportedFormat);
        inputFormat = input;
        // Input is cut into packets' worth of its frames: frames without
        // bytes, channels or rate could not be counted.
        if (input.mBytesPerFrame == 0 || input.mChannelsPerFrame == 0 || !(input.mSampleRate >= 1))
            throwIfError("AudioConverterNew failed", kUnsupportedFormat);
        makeConverter(0);
        outputFormat = {};
        outputFormat.mSampleRate = input.mSampleRate;
        outputFormat.mFormatID = outputFormatID;
        outputFormat.mFramesPerPacket = media::AacEncoder::kFramesPerPacket;
        // Asked of the converter, so it has to exist by now.
        outputFormat.mChannelsPerFrame = uint32_t(converter->channels());
        // With 1024 frames to a packet and 4 bytes to a frame this would be 4096 bytes.
        divider.setDesiredSize(outputFormat.mFramesPerPacket * inputFormat.mBytesPerFrame);
    }

    void convert(const uint8_t* block, uint32_t size)
    {
        packets.clear();
        descriptions.clear();
        hasEncoded = true;
        converter->encode(block, size);
        if (!output)
            return;
        // Delivery waits until the block is encoded, when the bytes no longer move. The pointer
        // already includes the start offset that the description still carries, and it holds only
        // until the next block clears the buffer.
        for (const auto& description : descriptions)
            output->aacOutput(packets.data() + description.mStartOffset, description.mDataByteSize, outputFormat,
                              description);
    }
};

AACEncoder::AACEncoder(const AudioStreamBasicDescription& input)
    : AACEncoder(input, AudioStreamBasicDescription::kFormatMPEG4AAC)
{
}

AACEncoder::AACEncoder(const AudioStreamBasicDescription& input, uint32_t outputFormatID)
    : m_impl(std::make_unique<AACEncoderImpl>())
{
    m_impl->setup(input, outputFormatID);
}

AACEncoder::~AACEncoder() = default;

void AACEncoder::setQuality(int quality)
{
    // FFmpeg's encoder has no quality setting beside its bit rate: a valid
    // value is taken and changes nothing.
    throwIfError("unable to set quality", quality < 0 || quality > kHighestQuality ? kBadParameter : 0);
}

void AACEncoder::setBitRate(int bitsPerSecond)
{
    // The value is checked first, so a zero or negative rate gives the parameter error even after
    // encoding has begun.
    throwIfError("unable to set bit rate", bitsPerSecond <= 0 ? kBadParameter : 0);
    throwIfError("unable to set bit rate", m_impl->hasEncoded ? kPropertyNotSupported : 0);
    m_impl->makeConverter(bitsPerSecond);
}

void AACEncoder::setEncoderOutput(AACEncoderOutput* output)
{
    m_impl->output = output;
}

AudioStreamBasicDescription AACEncoder::outputASBD() const
{
    return m_impl->outputFormat;
}

void AACEncoder::encode(const void* bytes, uint32_t length)
{
    const uint8_t* block = static_cast<const uint8_t*>(bytes);
    uint32_t size = length;
    // When the divider returns true, its own buffer replaces the caller's. Otherwise the caller's
    // block is encoded as it came.
    if (m_impl->divider.filter(bytes, length)) {
        block = m_impl->divider.output();
        size = m_impl->divider.outputSize();
    }
    // Nothing to encode yet. Returning here also leaves the bit rate open to change.
    if (!block || size == 0)
        return;
    m_impl->convert(block, size);
}

void AACEncoder::flush() const
{
}
