/*
 * Appends records to the backup index and tracks, for each MP4 track, how many chunks and samples
 * it already covers. Header, track and parameter-set records are written when their methods are
 * called, while sample records follow the chunks that reach the data file. A mutex guards the
 * stream and the per-track counts, because several tracks share one writer.
 */
#include "BackupWriter.h"

#include "BackupRecords.h"
#include "FileHelpers.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace PLOX {

namespace {

// Counts entries of the 64-bit chunk offset table; a track without that table makes
// updateBackupEntries throw.
constexpr const char* kChunkCountProperty = "mdia.minf.stbl.co64.entryCount";

} // namespace

std::shared_ptr<BackupWriter> BackupWriter::create(const std::string& path)
{
    // The constructor is private, so make_shared cannot call it.
    std::shared_ptr<BackupWriter> writer(new BackupWriter(path));
    writer->openStream();
    return writer;
}

BackupWriter::BackupWriter(std::string path)
    : m_path(std::move(path))
{
}

BackupWriter::~BackupWriter()
{
    std::lock_guard lock(m_mutex);
    // Closed before the removal, since some platforms refuse to delete an open file.
    m_stream.close();
    if (!m_keepFile)
        std::remove(m_path.c_str());
}

void BackupWriter::keepFile()
{
    std::lock_guard lock(m_mutex);
    m_keepFile = true;
    // Pushes out buffered records now, as the index will be needed for recovery.
    m_stream.flush();
}

void BackupWriter::open()
{
    openStream();
}

void BackupWriter::openStream()
{
    m_stream.open(openOwnFileForWriting(m_path));
}

void BackupWriter::close()
{
    std::lock_guard lock(m_mutex);
    m_stream.close();
}

void BackupWriter::writePLOXHeader(const PLOXHeader& header)
{
    std::array<unsigned char, BackupRecords::kHeaderRecordSize> record{};
    storeLittleEndian(&record[0], BackupRecords::kHeaderTag);
    // Bytes 4 to 7, where other records hold the track id, stay zero.
    header.toBytes(&record[8]);
    std::lock_guard lock(m_mutex);
    write(record.data(), record.size());
}

void BackupWriter::addTrack(std::uint32_t trackId, const unsigned char* record, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    write(record, size);
    // Starts the counts at zero, so the next update begins with sample 1.
    m_trackStates[trackId] = TrackRecoveryState{};
}

void BackupWriter::writeH264SPS(std::uint32_t trackId, const std::uint8_t* bytes, std::uint32_t length)
{
    writeParameterSet(BackupRecords::kSequenceParameterSetTag, trackId, bytes, length);
}

void BackupWriter::writeH264PPS(std::uint32_t trackId, const std::uint8_t* bytes, std::uint32_t length)
{
    writeParameterSet(BackupRecords::kPictureParameterSetTag, trackId, bytes, length);
}

void BackupWriter::writeParameterSet(std::uint32_t tag, std::uint32_t trackId, const std::uint8_t* bytes,
                                     std::uint32_t length)
{
    std::array<unsigned char, BackupRecords::kParameterSetHeadSize> head{};
    storeLittleEndian(&head[0], tag);
    storeLittleEndian(&head[4], trackId);
    storeLittleEndian(&head[8], length);
    // One lock spans both writes, so no other record can land between the head and its bytes. The
    // record is 12 + length bytes long, without padding: 32 for a 20-byte set.
    std::lock_guard lock(m_mutex);
    write(head.data(), head.size());
    write(bytes, length);
}

// Suppose 40 samples are recorded and a second chunk lands, with 100 samples known but no offset
// from 81 on. The loop writes 41 to 80 and stores 80, so the next call resumes at 81.
void BackupWriter::updateBackupEntries(MP4FileHandle mp4, MP4TrackId trackId)
{
    std::lock_guard lock(m_mutex);
    auto& state = m_trackStates[trackId];
    std::uint64_t chunkCount = 0;
    if (!MP4GetTrackIntegerProperty(mp4, trackId, kChunkCountProperty, &chunkCount))
        throw std::runtime_error("Couldn't get entryCount");
    // No new chunk means no sample has gained an offset, so most of the work is skipped.
    if (chunkCount <= state.chunksRecorded)
        return;

    // Only samples that already lie in the data file may be recorded; one
    // still in the chunk buffer has no offset yet and waits for its chunk.
    const MP4SampleId written = MP4GetNumberOfTrackSamples(mp4, trackId);
    // MP4 sample ids start at 1, so the count of recorded samples is also the last recorded id.
    MP4SampleId sampleId = state.samplesRecorded + 1;
    for (; sampleId <= written; ++sampleId) {
        const std::uint64_t fileOffset = MP4GetSampleFileOffset(mp4, trackId, sampleId);
        if (fileOffset == 0)
            break;
        writeSampleRecord(mp4, trackId, sampleId, fileOffset);
    }
    state.chunksRecorded = chunkCount;
    // Holds for both ways out of the loop, as sampleId is then the first sample not recorded.
    state.samplesRecorded = sampleId - 1;
    // Flushed once per batch, so the index keeps up with the data file without a flush for each
    // record.
    m_stream.flush();
}

// Expects m_mutex to be held, as write does.
void BackupWriter::writeSampleRecord(MP4FileHandle mp4, MP4TrackId trackId, MP4SampleId sampleId,
                                     std::uint64_t fileOffset)
{
    const auto record = BackupRecords::sampleRecord({
        .trackId = trackId,
        .fileOffset = fileOffset,
        .size = MP4GetSampleSize(mp4, trackId, sampleId),
        .duration = MP4GetSampleDuration(mp4, trackId, sampleId),
        .renderingOffset = MP4GetSampleRenderingOffset(mp4, trackId, sampleId),
        .sync = MP4GetSampleSync(mp4, trackId, sampleId),
    });
    write(record.data(), record.size());
}

// Takes no lock itself: callers already hold m_mutex, which is not recursive.
void BackupWriter::write(const void* bytes, std::size_t length)
{
    m_stream.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
}

} // namespace PLOX
