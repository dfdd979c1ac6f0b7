#pragma once

#include <map>
#include <string>
#include <vector>

namespace ploxtesting {

// Asks FFmpeg's own tools about a file, as a person checking it would.
class MediaProbe {
public:
    using Fields = std::map<std::string, std::string>;

    // What `ffprobe -v error` prints about the file; empty for a clean file.
    static std::string probeErrors(const std::string& path);
    // Errors met decoding every stream to the end; empty for a clean file.
    static std::string decodeErrors(const std::string& path);
    // Each stream's fields as ffprobe shows them (codec_name, duration, time_base, ...).
    static std::vector<Fields> streams(const std::string& path);
    // Each packet's fields of one stream (duration, flags, ...).
    static std::vector<Fields> packets(const std::string& path, int streamIndex);
};

// Runs a shell command; its standard output and error.
std::string runCommand(const std::string& command, int* exitStatus = nullptr);

} // namespace ploxtesting
