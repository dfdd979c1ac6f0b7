/*
 * Builds PCM format descriptions, either from given values or from the sample description of an
 * existing MP4 track, and compares, measures and prints them. The MP4 path fetches the raw stsd
 * payload, checks it and then decodes fixed big-endian fields. A track that cannot be described
 * yields NoAudio rather than an exception.
 */
#include "AudioFormat.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace PLOX {

AudioFormat::AudioFormat(std::int32_t sampleRate, std::int32_t numChannels, std::int32_t bitDepth, bool isFloat,
                         bool isInterleaved)
    : m_sampleRate(sampleRate)
    , m_numChannels(numChannels)
    , m_bitDepth(bitDepth)
    , m_isFloat(isFloat)
    , m_isInterleaved(isInterleaved)
{
}

AudioFormat AudioFormat::createAudioFormat(std::int32_t sampleRate, std::int32_t numChannels, std::int32_t bitDepth,
                                           bool isFloat, bool isInterleaved)
{
    return AudioFormat(sampleRate, numChannels, bitDepth, isFloat, isInterleaved);
}

AudioFormat AudioFormat::create16BitSignedInterleaved(std::int32_t sampleRate, std::int32_t numChannels)
{
    return AudioFormat(sampleRate, numChannels, 16, false, true);
}

AudioFormat AudioFormat::create16BitSignedNonInterleaved(std::int32_t sampleRate, std::int32_t numChannels)
{
    return AudioFormat(sampleRate, numChannels, 16, false, false);
}

AudioFormat AudioFormat::create32BitFloatInterleaved(std::int32_t sampleRate, std::int32_t numChannels)
{
    return AudioFormat(sampleRate, numChannels, 32, true, true);
}

AudioFormat AudioFormat::create32BitFloatNonInterleaved(std::int32_t sampleRate, std::int32_t numChannels)
{
    return AudioFormat(sampleRate, numChannels, 32, true, false);
}

namespace {

struct AtomDataDeleter {
    void operator()(std::uint8_t* data) const { MP4FreeTrackAtomData(data); }
};

// Each step shifts the value up a byte, so AC 44 becomes 0xAC44 = 44100. Width may be at most 4,
// or the leading bytes are shifted out.
std::uint32_t bigEndian(const std::uint8_t* bytes, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Offsets in the sample-description payload: its entry count, then the first
// entry's size, type and the audio fields of an audio sample entry.
constexpr std::size_t kEntryCount = 4;
// The first entry starts here, after four bytes of version and flags and four of entry count.
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kEntryType = 12;
constexpr std::size_t kChannelCount = 32;
constexpr std::size_t kSampleSize = 34;
// A 16.16 fixed-point number, so its whole part is in the first two bytes.
constexpr std::size_t kSampleRate = 40;
constexpr std::uint32_t kShortestAudioEntry = 42;

bool isPcmDescribingEntry(const std::uint8_t* type)
{
    // The type is four bytes without a terminator, which is why memcmp is used and "raw " carries
    // its space.
    return std::memcmp(type, "mp4a", 4) == 0 || std::memcmp(type, "raw ", 4) == 0 || std::memcmp(type, "twos", 4) == 0;
}

} // namespace

AudioFormat AudioFormat::createAudioFormat(MP4FileHandle file, MP4TrackId trackId)
{
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    if (!MP4GetTrackAtomData(file, trackId, "mdia.minf.stbl.stsd", &data, &size))
        return NoAudio;
    // Takes ownership before any check, so every return below releases the buffer.
    const std::unique_ptr<std::uint8_t, AtomDataDeleter> payload(data);
    // The entry must lie wholly in the payload, however large it claims to be.
    if (size < kSampleRate + 4 || bigEndian(data + kEntryCount, 4) == 0 ||
        bigEndian(data + kEntrySize, 4) < kShortestAudioEntry || !isPcmDescribingEntry(data + kEntryType))
        return NoAudio;
    // These reads end before byte 44, the least payload size accepted above.
    const auto channels = static_cast<std::int32_t>(bigEndian(data + kChannelCount, 2));
    const auto bits = static_cast<std::int32_t>(bigEndian(data + kSampleSize, 2));
    // Takes only the whole part: AC 44 00 00 reads as 44100, and any fraction is dropped.
    const auto rate = static_cast<std::int32_t>(bigEndian(data + kSampleRate, 2));
    // Samples are always reported as integers. Mono is marked non-interleaved, so it does not
    // equal a format from create16BitSignedInterleaved, though the block size is the same.
    return AudioFormat(rate, channels, bits, false, channels > 1);
}

std::int32_t AudioFormat::blockSize() const
{
    // Bytes to step from one sample to the next in a buffer. Sixteen-bit stereo takes 2 * 2 = 4
    // when interleaved, but 2 when each channel has its own buffer.
    return bytesPerSample() * (m_isInterleaved ? m_numChannels : 1);
}

bool AudioFormat::operator==(const AudioFormat& other) const
{
    // The reserved bytes are left out, as they carry no meaning.
    return m_sampleRate == other.m_sampleRate && m_numChannels == other.m_numChannels &&
           m_bitDepth == other.m_bitDepth && m_isFloat == other.m_isFloat &&
           m_isInterleaved == other.m_isInterleaved;
}

void AudioFormat::print() const
{
    std::printf("AudioFormat \n");
    std::printf(" - bytesPerSample: %d\n", bytesPerSample());
    std::printf(" - sampleRate: %d\n", m_sampleRate);
    std::printf(" - numChannels: %d\n", m_numChannels);
    std::printf(" - bitDepth: %d\n", m_bitDepth);
    // The flags are promoted to int and print as 0 or 1.
    std::printf(" - isFloat: %d\n", m_isFloat);
    std::printf(" - isInterleaved: %d\n", m_isInterleaved);
}

} // namespace PLOX
