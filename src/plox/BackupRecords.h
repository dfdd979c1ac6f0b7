#pragma once

// The records of a backup index: a plain sequence of little-endian records,
// each opened by a four-byte tag and, except the header record, the MP4 track
// id. The recoverer reads exactly these layouts, so they never change.

#include "AACSettings.h"
#include "AudioFormat.h"
#include "TrackTagType.h"

#include <array>
#include <cstdint>

namespace PLOX::BackupRecords {

// A tag as the little-endian image of its four bytes in file order.
constexpr std::uint32_t fourBytes(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

constexpr std::uint32_t kHeaderTag = fourBytes("xlpH");
constexpr std::uint32_t kVideoTrackTag = fourBytes("divH");
constexpr std::uint32_t kAudioTrackTag = fourBytes("caaH");
constexpr std::uint32_t kSequenceParameterSetTag = fourBytes("spsh");
constexpr std::uint32_t kPictureParameterSetTag = fourBytes("spph");
constexpr std::uint32_t kSampleTag = fourBytes("YRTE");

constexpr std::uint32_t kH264Codec = fourBytes("462h");
constexpr std::uint32_t kQVX2Codec = fourBytes("2xvq");
constexpr std::uint32_t kAACCodec = fourBytes(" caa");

constexpr std::size_t kHeaderRecordSize = 72;
constexpr std::size_t kVideoTrackRecordSize = 32;
constexpr std::size_t kAudioTrackRecordSize = 48;
constexpr std::size_t kParameterSetHeadSize = 12;
constexpr std::size_t kSampleRecordSize = 48;

using VideoTrackRecord = std::array<unsigned char, kVideoTrackRecordSize>;
using AudioTrackRecord = std::array<unsigned char, kAudioTrackRecordSize>;
using SampleRecord = std::array<unsigned char, kSampleRecordSize>;

// For H.264 the rate is frames per second; for QVX2 the integer time scale.
VideoTrackRecord videoTrackRecord(std::uint32_t trackId, std::uint32_t codec, TrackTagType tag, std::uint32_t width,
                                  std::uint32_t height, double rate);
AudioTrackRecord audioTrackRecord(std::uint32_t trackId, TrackTagType tag, const AudioFormat& format,
                                  const AACSettings& settings);

struct SampleEntry {
    std::uint32_t trackId;
    std::uint64_t fileOffset;
    std::uint64_t size;
    std::uint64_t duration;
    std::uint64_t renderingOffset;
    // 1 sync, 0 not, -1 unknown; readers take any non-zero value as sync.
    std::int32_t sync;
};

SampleRecord sampleRecord(const SampleEntry& entry);

} // namespace PLOX::BackupRecords
