#pragma once

#include "BackupIndexReader.h"
#include "BackupRecords.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PLOX {

class PLOXTrack;
class Writer;

// Rebuilds a recording interrupted by a crash: replays its backup index into a
// new PLOX file, taking each sample's bytes from the crashed data file. The
// inputs are only read. Used once per rebuild.
class Recoverer {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        // Fraction (0 to 1) of the backup index read so far.
        virtual void recovererProgress(double fraction) = 0;
    };

    Recoverer(std::string dataPath, std::string backupIndexPath, std::string outputPath);
    ~Recoverer();
    Recoverer(const Recoverer&) = delete;
    Recoverer& operator=(const Recoverer&) = delete;

    // True when an output file was written and closed; false when an input
    // cannot be opened or the backup index is empty. Throws "Unrecognized tag"
    // and the writer's and tracks' errors; the output then holds what was
    // rebuilt before the failing record.
    bool recover(Observer* observer);

private:
    bool openInputs();
    void replayBackupIndex(Observer* observer);
    void releaseWriter();
    bool handleRecord(std::uint32_t tag);
    bool handleHeader();
    bool handleVideoTrack();
    std::shared_ptr<PLOXTrack> createVideoTrack(const BackupRecords::VideoTrackRecord& record);
    bool handleAudioTrack();
    bool handleParameterSet(std::uint32_t tag);
    bool handleSample();
    bool readSampleBytes(std::uint64_t offset, std::uint64_t size);
    void rememberTrack(std::uint32_t trackId, std::shared_ptr<PLOXTrack> track);
    void reportProgress(Observer* observer, bool recordWasWhole);

    std::string m_dataPath;
    std::string m_backupIndexPath;
    std::string m_outputPath;

    std::ifstream m_data;
    BackupIndexReader m_backupIndex;
    std::uint64_t m_dataSize = 0;
    std::uint64_t m_dataPosition = 0;
    bool m_dataFailed = false;
    std::vector<std::uint8_t> m_sampleBytes;
    std::shared_ptr<Writer> m_writer;
    std::map<std::uint32_t, std::shared_ptr<PLOXTrack>> m_tracks;
};

} // namespace PLOX
