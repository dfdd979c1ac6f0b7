/*
 * Ties the locker's lock and unlock calls to a scope; the handle comes by reference so that a
 * change made during the wait is seen.
 */
#include "MP4v2WriteLock.h"

#include "IFileHandleLocker.h"

namespace PLOX {

MP4v2WriteLock::MP4v2WriteLock(const MP4FileHandle& fileHandle, IFileHandleLocker& locker)
    : m_locker(locker)
{
    m_locker.lockFile();
    m_fileHandle = fileHandle;
}

MP4v2WriteLock::~MP4v2WriteLock()
{
    m_locker.unlockFile();
}

} // namespace PLOX
