#pragma once

#include "FFmpegHandles.h"

#include <string>

namespace media {

// Opens a media file that came from outside (a drive, an import, a document)
// as nothing but a local file of a single-file media format: never through
// another protocol, and never as a list or playlist whose entries would
// open further files or addresses.
class LocalMediaInput
{
public:
    // The opened input, or null with FFmpeg's error code in error.
    static InputFormatContextPtr open(const std::string& path, int* error = nullptr);
};

} // namespace media
