#pragma once

#include "IFileHandleLocker.h"
#include "IWriteLockProvider.h"
#include "PLOXHeader.h"
#include "mp4.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PLOX {

class BackupWriter;
class PLOXTrack;

class WriterImpl : public IFileHandleLocker, public IWriteLockProvider {
public:
    static constexpr std::uint32_t kCreatorAtomSize = 80;

    WriterImpl(const std::string& path, const CreatorAttributes& creator);
    ~WriterImpl() override;

    void lockFile() override;
    void unlockFile() override;
    std::shared_ptr<MP4v2WriteLock> getWriteLock() override;

    const std::shared_ptr<BackupWriter>& backupWriter() const { return m_backupWriter; }
    MP4FileHandle fileHandle() const { return m_file; }

    // The track must be initialised already; its own init takes the file lock.
    void addTrack(std::shared_ptr<PLOXTrack> track);
    void close();

private:
    void finalizeTracks();
    void writePendingChunks();
    bool appendCreatorAtom() const;
    void closeDescriptor();

    std::string m_path;
    // The movie as opened once by name; the MP4 library writes through a duplicate.
    int m_descriptor = -1;
    MP4FileHandle m_file = MP4_INVALID_FILE_HANDLE;
    std::vector<std::shared_ptr<PLOXTrack>> m_tracks;
    std::mutex m_fileMutex;
    std::shared_ptr<BackupWriter> m_backupWriter;
    PLOXHeader m_header;
};

} // namespace PLOX
