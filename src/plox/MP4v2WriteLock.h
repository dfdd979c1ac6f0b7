#pragma once

#include "mp4.h"

namespace PLOX {

class IFileHandleLocker;

// Holds the file mutex for as long as it lives; the handle it carries may be
// used only while it does. The handle is read once the mutex is held, so a
// concurrent close is either fully before or fully after the lock.
class MP4v2WriteLock {
public:
    MP4v2WriteLock(const MP4FileHandle& fileHandle, IFileHandleLocker& locker);
    ~MP4v2WriteLock();
    MP4v2WriteLock(const MP4v2WriteLock&) = delete;
    MP4v2WriteLock& operator=(const MP4v2WriteLock&) = delete;

    MP4FileHandle fileHandle() const { return m_fileHandle; }

private:
    IFileHandleLocker& m_locker;
    MP4FileHandle m_fileHandle = MP4_INVALID_FILE_HANDLE;
};

} // namespace PLOX
