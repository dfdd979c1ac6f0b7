#include "WriterImpl.h"

#include "BackupWriter.h"
#include "FileHelpers.h"
#include "MP4v2WriteLock.h"
#include "PLOXTrack.h"

#include <array>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace PLOX {

WriterImpl::WriterImpl(const std::string& path, const CreatorAttributes& creator)
    : m_path(path)
    , m_header{PLOXHeader::kCurrentVersion, creator}
{
    m_descriptor = openOwnFileForWriting(path);
    if (m_descriptor >= 0)
        m_file = MP4CreateOnDescriptor(m_descriptor, path.c_str(), MP4_CREATE_64BIT_DATA | MP4_CREATE_64BIT_TIME);
    if (m_file == MP4_INVALID_FILE_HANDLE) {
        closeDescriptor();
        throw std::runtime_error("MP4Create failed");
    }
    m_backupWriter = BackupWriter::create(path + ".bif");
    m_backupWriter->writePLOXHeader(m_header);
}

WriterImpl::~WriterImpl()
{
    try {
        close();
    } catch (const std::exception& error) {
        std::printf("PLOX::Writer: closing %s failed: %s\n", m_path.c_str(), error.what());
    }
    closeDescriptor();
}

void WriterImpl::closeDescriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

void WriterImpl::lockFile()
{
    m_fileMutex.lock();
}

void WriterImpl::unlockFile()
{
    m_fileMutex.unlock();
}

std::shared_ptr<MP4v2WriteLock> WriterImpl::getWriteLock()
{
    return std::make_shared<MP4v2WriteLock>(m_file, *this);
}

void WriterImpl::addTrack(std::shared_ptr<PLOXTrack> track)
{
    std::lock_guard lock(m_fileMutex);
    m_tracks.push_back(std::move(track));
}

void WriterImpl::close()
{
    if (m_file == MP4_INVALID_FILE_HANDLE)
        return;
    // A track that fails to flush must not cost the samples of the others,
    // so the file is completed before the first failure is passed on.
    std::exception_ptr firstFailure;
    const auto noteFailure = [&firstFailure](std::exception_ptr failure) {
        if (!firstFailure)
            firstFailure = std::move(failure);
    };
    try {
        finalizeTracks();
    } catch (...) {
        noteFailure(std::current_exception());
    }
    bool closed = false;
    {
        std::lock_guard lock(m_fileMutex);
        try {
            writePendingChunks();
        } catch (...) {
            noteFailure(std::current_exception());
        }
        closed = MP4Close(m_file, MP4_CLOSE_DO_NOT_COMPUTE_BITRATE);
        m_file = MP4_INVALID_FILE_HANDLE;
    }
    if (!closed)
        noteFailure(std::make_exception_ptr(std::runtime_error("MP4Close failed")));
    else if (!appendCreatorAtom())
        noteFailure(std::make_exception_ptr(std::runtime_error("unable to append the creator atom")));
    closeDescriptor();
    if (firstFailure) {
        // Without its movie header the file plays nowhere: the backup index
        // is all that can rebuild it.
        m_backupWriter->keepFile();
        std::rethrow_exception(firstFailure);
    }
}

// Under the file lock. The last chunks reach the file and the backup index
// before the header is tried, so a header that does not fit (a full disk)
// leaves an index of every sample in the file.
void WriterImpl::writePendingChunks()
{
    const bool written = MP4WritePendingChunks(m_file);
    for (const auto& track : m_tracks)
        m_backupWriter->updateBackupEntries(m_file, track->trackId());
    if (!written)
        throw std::runtime_error("MP4WritePendingChunks failed");
}

void WriterImpl::finalizeTracks()
{
    std::exception_ptr firstFailure;
    for (const auto& track : m_tracks) {
        try {
            track->finalize();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

// The creator atom follows the closed MP4 structure: a 64-bit sized box whose
// payload is the 64-byte file header. False when it could not be appended.
bool WriterImpl::appendCreatorAtom() const
{
    std::array<unsigned char, kCreatorAtomSize> atom{};
    storeLittleEndian(&atom[0], swapInt(std::uint32_t{1}));
    atom[4] = 'Q';
    atom[5] = 'V';
    atom[6] = 'X';
    atom[7] = 'R';
    storeLittleEndian(&atom[8], swapInt(std::uint64_t{kCreatorAtomSize}));
    m_header.toBytes(&atom[16]);

    struct stat status {};
    return ::fstat(m_descriptor, &status) == 0
        && ::pwrite(m_descriptor, atom.data(), atom.size(), status.st_size) == static_cast<ssize_t>(atom.size());
}

} // namespace PLOX
