/*
 * Lays out backup index records in fixed-size arrays, with each field at a set offset. The
 * functions only build bytes and keep no state; writing them is up to the caller.
 */
#include "BackupRecords.h"

#include "FileHelpers.h"

#include <cstring>

namespace PLOX::BackupRecords {

VideoTrackRecord videoTrackRecord(std::uint32_t trackId, std::uint32_t codec, TrackTagType tag, std::uint32_t width,
                                  std::uint32_t height, double rate)
{
    VideoTrackRecord record{};
    storeLittleEndian(&record[0], kVideoTrackTag);
    storeLittleEndian(&record[4], trackId);
    storeLittleEndian(&record[8], codec);
    // Braces widen the tag to the four bytes of its slot and refuse a narrowing conversion.
    storeLittleEndian(&record[12], std::uint32_t{tag});
    storeLittleEndian(&record[16], width);
    storeLittleEndian(&record[20], height);
    // An eight-byte double that fills the record to its end at 32.
    storeLittleEndian(&record[24], rate);
    return record;
}

AudioTrackRecord audioTrackRecord(std::uint32_t trackId, TrackTagType tag, const AudioFormat& format,
                                  const AACSettings& settings)
{
    AudioTrackRecord record{};
    storeLittleEndian(&record[0], kAudioTrackTag);
    storeLittleEndian(&record[4], trackId);
    storeLittleEndian(&record[8], kAACCodec);
    storeLittleEndian(&record[12], std::uint32_t{tag});
    // Copied as they lie in memory, so unlike the other fields these two blocks take the byte
    // order of the host. Each is exactly 16 bytes.
    std::memcpy(&record[16], &format, sizeof format);
    std::memcpy(&record[32], &settings, sizeof settings);
    return record;
}

SampleRecord sampleRecord(const SampleEntry& entry)
{
    SampleRecord record{};
    storeLittleEndian(&record[0], kSampleTag);
    storeLittleEndian(&record[4], entry.trackId);
    storeLittleEndian(&record[8], entry.fileOffset);
    storeLittleEndian(&record[16], entry.size);
    storeLittleEndian(&record[24], entry.duration);
    storeLittleEndian(&record[32], entry.renderingOffset);
    // Stored with its sign, so -1 keeps its meaning of unknown. Bytes 44 to 47 stay zero.
    storeLittleEndian(&record[40], entry.sync);
    return record;
}

} // namespace PLOX::BackupRecords
