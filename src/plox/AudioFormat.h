/*
 * Declares an immutable-by-interface value describing PCM: rate, channels, depth, number type and
 * channel layout. Its memory image is also a storage format, which fixes the order and size of the
 * fields. The default value doubles as the marker for no audio.
 */
#pragma once

#include <cstdint>

#include "mp4.h"

namespace PLOX {

// A PCM format; stored byte for byte (16 bytes) in the backup index.
class AudioFormat {
public:
    AudioFormat() = default;
    AudioFormat(std::int32_t sampleRate, std::int32_t numChannels, std::int32_t bitDepth, bool isFloat,
                bool isInterleaved);

    static AudioFormat createAudioFormat(std::int32_t sampleRate, std::int32_t numChannels, std::int32_t bitDepth,
                                         bool isFloat, bool isInterleaved);
    static AudioFormat create16BitSignedInterleaved(std::int32_t sampleRate, std::int32_t numChannels);
    static AudioFormat create16BitSignedNonInterleaved(std::int32_t sampleRate, std::int32_t numChannels);
    static AudioFormat create32BitFloatInterleaved(std::int32_t sampleRate, std::int32_t numChannels);
    static AudioFormat create32BitFloatNonInterleaved(std::int32_t sampleRate, std::int32_t numChannels);
    // The PCM shape of an audio track's first sample entry; NoAudio when the
    // track has none that describes it.
    static AudioFormat createAudioFormat(MP4FileHandle file, MP4TrackId trackId);

    std::int32_t sampleRate() const { return m_sampleRate; }
    std::int32_t numChannels() const { return m_numChannels; }
    std::int32_t bitDepth() const { return m_bitDepth; }
    bool isFloat() const { return m_isFloat; }
    bool isInterleaved() const { return m_isInterleaved; }

    // Whole bytes only: 16 bits give 2 and 24 give 3, while a depth below 8 gives 0.
    std::int32_t bytesPerSample() const { return m_bitDepth / 8; }
    std::int32_t blockSize() const;
    // Exactly two channels; other non-interleaved layouts return false.
    bool isNonInterleavedStereo() const { return !m_isInterleaved && m_numChannels == 2; }

    bool operator==(const AudioFormat& other) const;
    bool operator!=(const AudioFormat& other) const { return !(*this == other); }

    void print() const;

private:
    // Copied raw into the backup index, so reordering or resizing these fields would make existing
    // indexes unreadable.
    std::int32_t m_sampleRate = 0;
    std::int32_t m_numChannels = 0;
    std::int32_t m_bitDepth = 0;
    bool m_isFloat = false;
    bool m_isInterleaved = false;
    // Fills the last two of the 16 bytes with zeros, where padding would have indeterminate
    // content.
    std::uint8_t m_reserved[2] = {0, 0};
};

// The audio track record holds the format at bytes 16 to 31, directly before the AAC settings; a
// larger type would run into them.
static_assert(sizeof(AudioFormat) == 16);

// Equal to any default-constructed format, so callers can test for it with ==.
inline const AudioFormat NoAudio{};

} // namespace PLOX
