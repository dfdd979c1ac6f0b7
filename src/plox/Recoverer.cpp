#include "Recoverer.h"

#include "AACEncoder.h"
#include "AACTrack.h"
#include "BackupRecords.h"
#include "CrossPlatformUtil.h"
#include "FileHelpers.h"
#include "H264Track.h"
#include "PLOXHeader.h"
#include "RawQVX2Track.h"
#include "Writer.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace PLOX {

namespace {

using namespace BackupRecords;

// The header record holds the file header after its tag and four unused bytes.
constexpr std::size_t kHeaderOffsetInRecord = 8;
// MP4 stores parameter sets with a 16-bit length.
constexpr std::uint32_t kMaxParameterSetLength = std::numeric_limits<std::uint16_t>::max();
// Samples of a ten-hour recording; a larger index reserves no more.
constexpr std::uint64_t kMaxReservedSamples = 10 * 3600 * 60;

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

std::uint64_t sizeOf(std::ifstream& stream)
{
    const std::int64_t size = calcFileSize(stream);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// The stored format is read field by field: its flags are bytes that a
// damaged index may hold as any value.
AudioFormat audioFormatFrom(const unsigned char* bytes)
{
    return AudioFormat(loadLittleEndian<std::int32_t>(bytes), loadLittleEndian<std::int32_t>(bytes + 4),
                       loadLittleEndian<std::int32_t>(bytes + 8), bytes[12] != 0, bytes[13] != 0);
}

AACSettings aacSettingsFrom(const unsigned char* bytes)
{
    AACSettings settings;
    settings.objectType = loadLittleEndian<std::uint32_t>(bytes);
    settings.bitRate = loadLittleEndian<std::uint32_t>(bytes + 4);
    settings.bitsPerSample = bytes[8];
    settings.numChannels = bytes[9];
    settings.sampleRate = loadLittleEndian<std::uint32_t>(bytes + 12);
    return settings;
}

} // namespace

Recoverer::Recoverer(std::string dataPath, std::string backupIndexPath, std::string outputPath)
    : m_dataPath(std::move(dataPath))
    , m_backupIndexPath(std::move(backupIndexPath))
    , m_outputPath(std::move(outputPath))
{
}

Recoverer::~Recoverer() = default;

bool Recoverer::recover(Observer* observer)
{
    if (!openInputs())
        return false;
    try {
        replayBackupIndex(observer);
    } catch (...) {
        // Released, the writer closes the output with what was rebuilt so far.
        releaseWriter();
        throw;
    }
    if (!m_writer)
        return false;
    m_writer->close();
    releaseWriter();
    return true;
}

void Recoverer::replayBackupIndex(Observer* observer)
{
    std::uint32_t tag = 0;
    while (m_backupIndex.peekTag(tag)) {
        const bool whole = handleRecord(tag);
        reportProgress(observer, whole);
        if (!whole)
            return;
    }
}

void Recoverer::releaseWriter()
{
    m_tracks.clear();
    m_writer.reset();
}

bool Recoverer::openInputs()
{
    // Writing the output over an input would destroy the very data to rescue.
    if (sameFile(m_outputPath, m_dataPath) || sameFile(m_outputPath, m_backupIndexPath) ||
        sameFile(m_outputPath + ".bif", m_dataPath) || sameFile(m_outputPath + ".bif", m_backupIndexPath))
        throw std::runtime_error("Recoverer: the output would overwrite an input file");
    CrossPlatformUtil::fileOpen(m_data, m_dataPath, std::ios::in);
    if (!m_data.is_open() || !m_backupIndex.open(m_backupIndexPath))
        return false;
    m_dataSize = sizeOf(m_data);
    return true;
}

// False when the record is cut short by the end of the index, which ends the rebuild.
bool Recoverer::handleRecord(std::uint32_t tag)
{
    switch (tag) {
    case kHeaderTag:
        return handleHeader();
    case kVideoTrackTag:
        return handleVideoTrack();
    case kAudioTrackTag:
        return handleAudioTrack();
    case kSequenceParameterSetTag:
    case kPictureParameterSetTag:
        return handleParameterSet(tag);
    case kSampleTag:
        return handleSample();
    default:
        throw std::runtime_error("Unrecognized tag");
    }
}

// Used even when cut short: the creator's missing bytes are then zero.
bool Recoverer::handleHeader()
{
    std::array<unsigned char, kHeaderRecordSize> record{};
    const bool whole = m_backupIndex.read(record.data(), record.size());
    // A second header would mean a second writer on the same output.
    if (!m_writer) {
        const PLOXHeader header = PLOXHeader::fromBytes(&record[kHeaderOffsetInRecord]);
        m_writer = Writer::create(m_outputPath, header.creator);
    }
    return whole;
}

bool Recoverer::handleVideoTrack()
{
    VideoTrackRecord record{};
    if (!m_backupIndex.read(record.data(), record.size()))
        return false;
    const auto trackId = loadLittleEndian<std::uint32_t>(&record[4]);
    if (!m_writer || m_tracks.count(trackId))
        return true;
    auto track = createVideoTrack(record);
    if (track)
        rememberTrack(trackId, std::move(track));
    return true;
}

// None for a codec this system does not record, or a time scale no track can have.
std::shared_ptr<PLOXTrack> Recoverer::createVideoTrack(const VideoTrackRecord& record)
{
    const auto codec = loadLittleEndian<std::uint32_t>(&record[8]);
    const auto tag = static_cast<TrackTagType>(loadLittleEndian<std::uint32_t>(&record[12]));
    const auto width = loadLittleEndian<std::uint32_t>(&record[16]);
    const auto height = loadLittleEndian<std::uint32_t>(&record[20]);
    const auto rate = loadLittleEndian<double>(&record[24]);
    if (codec == kH264Codec)
        return m_writer->createH264Track(width, height, rate, tag, -1, false);
    // A damaged index may hold any double; converting one out of range is undefined.
    const bool validTimeScale = rate >= 1 && rate <= std::numeric_limits<std::uint32_t>::max();
    if (codec == kQVX2Codec && validTimeScale)
        return m_writer->createRawQVX2Track(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                            static_cast<std::uint32_t>(rate), tag);
    return nullptr;
}

bool Recoverer::handleAudioTrack()
{
    AudioTrackRecord record{};
    if (!m_backupIndex.read(record.data(), record.size()))
        return false;
    const auto trackId = loadLittleEndian<std::uint32_t>(&record[4]);
    const auto codec = loadLittleEndian<std::uint32_t>(&record[8]);
    if (!m_writer || codec != kAACCodec || m_tracks.count(trackId))
        return true;
    const auto tag = static_cast<TrackTagType>(loadLittleEndian<std::uint32_t>(&record[12]));
    const AudioFormat format = audioFormatFrom(&record[16]);
    auto encoder = AACEncoder::create(format, aacSettingsFrom(&record[32]));
    rememberTrack(trackId, m_writer->createAACTrack(format, tag, std::move(encoder)));
    return true;
}

bool Recoverer::handleParameterSet(std::uint32_t tag)
{
    std::array<unsigned char, kParameterSetHeadSize> head{};
    if (!m_backupIndex.read(head.data(), head.size()))
        return false;
    const auto trackId = loadLittleEndian<std::uint32_t>(&head[4]);
    const auto length = loadLittleEndian<std::uint32_t>(&head[8]);
    if (length > kMaxParameterSetLength || length > m_backupIndex.size() - m_backupIndex.position())
        return false;
    std::vector<std::uint8_t> bytes(length);
    if (!m_backupIndex.read(bytes.data(), bytes.size()))
        return false;
    const auto found = m_tracks.find(trackId);
    auto* track = found == m_tracks.end() ? nullptr : dynamic_cast<H264Track*>(found->second.get());
    if (track == nullptr)
        return true;
    if (tag == kSequenceParameterSetTag)
        track->addSPS(bytes.data(), length);
    else
        track->addPPS(bytes.data(), length);
    return true;
}

bool Recoverer::handleSample()
{
    SampleRecord record{};
    if (!m_backupIndex.read(record.data(), record.size()))
        return false;
    const auto found = m_tracks.find(loadLittleEndian<std::uint32_t>(&record[4]));
    if (found == m_tracks.end() || m_dataFailed)
        return true;
    const auto size = loadLittleEndian<std::uint64_t>(&record[16]);
    if (!readSampleBytes(loadLittleEndian<std::uint64_t>(&record[8]), size)) {
        m_dataFailed = true;
        return true;
    }
    found->second->addCompressedSample(m_sampleBytes.data(), static_cast<std::uint32_t>(size),
                                       loadLittleEndian<std::uint64_t>(&record[24]),
                                       loadLittleEndian<std::uint64_t>(&record[32]),
                                       loadLittleEndian<std::int32_t>(&record[40]) != 0);
    return true;
}

// Refuses bytes that the data file does not hold, before allocating for them.
bool Recoverer::readSampleBytes(std::uint64_t offset, std::uint64_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max() || offset > m_dataSize || size > m_dataSize - offset)
        return false;
    m_sampleBytes.resize(size);
    // Samples mostly follow one another in the data file; a seek would throw the read buffer away.
    if (offset != m_dataPosition)
        m_data.seekg(static_cast<std::streamoff>(offset));
    m_dataPosition = offset + size;
    return static_cast<bool>(m_data.read(reinterpret_cast<char*>(m_sampleBytes.data()),
                                         static_cast<std::streamsize>(size)));
}

// Every sample record left in the index may be the track's: room for them
// all spares regrowing a table of hundreds of thousands of samples.
void Recoverer::rememberTrack(std::uint32_t trackId, std::shared_ptr<PLOXTrack> track)
{
    const std::uint64_t samplesLeft = (m_backupIndex.size() - m_backupIndex.position()) / kSampleRecordSize;
    MP4ReserveTrackSamples(m_writer->mp4v2FileHandle(), track->trackId(),
                           static_cast<std::uint32_t>(std::min<std::uint64_t>(samplesLeft, kMaxReservedSamples)));
    m_tracks.emplace(trackId, std::move(track));
}

void Recoverer::reportProgress(Observer* observer, bool recordWasWhole)
{
    if (observer == nullptr)
        return;
    if (!recordWasWhole || m_backupIndex.size() == 0) {
        observer->recovererProgress(1.0);
        return;
    }
    observer->recovererProgress(static_cast<double>(m_backupIndex.position()) /
                                static_cast<double>(m_backupIndex.size()));
}

} // namespace PLOX
