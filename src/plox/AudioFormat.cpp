#include "AudioFormat.h"

#include <cstdio>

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

std::int32_t AudioFormat::blockSize() const
{
    return bytesPerSample() * (m_isInterleaved ? m_numChannels : 1);
}

bool AudioFormat::operator==(const AudioFormat& other) const
{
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
    std::printf(" - isFloat: %d\n", m_isFloat);
    std::printf(" - isInterleaved: %d\n", m_isInterleaved);
}

} // namespace PLOX
