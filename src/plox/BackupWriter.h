#pragma once

#include "DescriptorOutputStream.h"
#include "PLOXHeader.h"
#include "mp4.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace PLOX {

// Writes the backup index beside a PLOX file while it is recorded: enough to
// rebuild the file if the recorder dies before the MP4 index is written. At
// any moment the index on disk describes every sample of every chunk that has
// reached the data file. The writer and its tracks share one BackupWriter;
// when the last of them lets go after a normal close, the index is deleted,
// unless the writer asked to keep it because the file could not be closed.
//
// Errors of the stream itself (disk full, file gone) are not reported: the
// recording matters more than its safety net. The index holds what the
// recording holds, so it is written for this user alone, like the recording.
class BackupWriter {
public:
    static std::shared_ptr<BackupWriter> create(const std::string& path);
    ~BackupWriter();
    BackupWriter(const BackupWriter&) = delete;
    BackupWriter& operator=(const BackupWriter&) = delete;

    void open();
    void close();

    void writePLOXHeader(const PLOXHeader& header);
    void addTrack(std::uint32_t trackId, const unsigned char* record, std::size_t size);
    void writeH264SPS(std::uint32_t trackId, const std::uint8_t* bytes, std::uint32_t length);
    void writeH264PPS(std::uint32_t trackId, const std::uint8_t* bytes, std::uint32_t length);

    // Records the samples of the track's chunks that reached the data file
    // since the last call. Call it under the writer's file lock, after every
    // sample write. Throws "Couldn't get entryCount".
    void updateBackupEntries(MP4FileHandle mp4, MP4TrackId trackId);

    // The index outlives this object: the recording it describes could not be
    // completed and is rebuilt from it.
    void keepFile();

    const std::string& path() const { return m_path; }

private:
    struct TrackRecoveryState {
        std::uint64_t chunksRecorded = 0;
        // Counting samples rather than time keeps zero-length samples from
        // being skipped or recorded twice.
        MP4SampleId samplesRecorded = 0;
    };

    explicit BackupWriter(std::string path);
    void openStream();
    void writeParameterSet(std::uint32_t tag, std::uint32_t trackId, const std::uint8_t* bytes,
                           std::uint32_t length);
    void writeSampleRecord(MP4FileHandle mp4, MP4TrackId trackId, MP4SampleId sampleId, std::uint64_t fileOffset);
    void write(const void* bytes, std::size_t length);

    std::string m_path;
    DescriptorOutputStream m_stream;
    std::map<std::uint32_t, TrackRecoveryState> m_trackStates;
    std::mutex m_mutex;
    bool m_keepFile = false;
};

} // namespace PLOX
