#pragma once

#include "Mp4File.h"
#include "mp4.h"

#include <memory>

// The files behind the handles handed out, so that a garbage or closed handle
// is refused instead of followed.
class FileRegistry {
public:
    static MP4FileHandle add(std::unique_ptr<Mp4File> file);
    static Mp4File& find(MP4FileHandle handle);
    static std::unique_ptr<Mp4File> remove(MP4FileHandle handle);
};
