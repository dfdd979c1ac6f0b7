#pragma once

namespace PLOX {

// Serialises every MP4 library call on one file, whatever thread makes it.
class IFileHandleLocker {
public:
    virtual void lockFile() = 0;
    virtual void unlockFile() = 0;
    virtual ~IFileHandleLocker() = default;
};

} // namespace PLOX
