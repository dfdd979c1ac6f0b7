/*
 * Owns the open files in one process-wide map keyed by their addresses, with a mutex around each
 * lookup and change, and throws for a handle the map does not hold.
 */
#include "FileRegistry.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace {

struct OpenFiles {
    std::mutex mutex;
    std::map<MP4FileHandle, std::unique_ptr<Mp4File>> files;
};

OpenFiles& openFiles()
{
    static OpenFiles instance;
    return instance;
}

[[noreturn]] void notAFile()
{
    throw std::runtime_error("not an open MP4 file handle");
}

}  // namespace

MP4FileHandle FileRegistry::add(std::unique_ptr<Mp4File> file)
{
    OpenFiles& open = openFiles();
    std::lock_guard lock(open.mutex);
    // Taken before the move below empties the pointer.
    MP4FileHandle handle = file.get();
    open.files.emplace(handle, std::move(file));
    return handle;
}

Mp4File& FileRegistry::find(MP4FileHandle handle)
{
    OpenFiles& open = openFiles();
    std::lock_guard lock(open.mutex);
    auto found = open.files.find(handle);
    if (found == open.files.end())
        notAFile();
    // The lock ends here, so the caller must keep the file from being removed while using the
    // reference.
    return *found->second;
}

std::unique_ptr<Mp4File> FileRegistry::remove(MP4FileHandle handle)
{
    OpenFiles& open = openFiles();
    std::lock_guard lock(open.mutex);
    auto found = open.files.find(handle);
    if (found == open.files.end())
        notAFile();
    // Ownership passes to the caller, so the file is destroyed outside the lock.
    std::unique_ptr<Mp4File> file = std::move(found->second);
    open.files.erase(found);
    return file;
}
