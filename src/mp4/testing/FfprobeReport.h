#pragma once

#include <map>
#include <string>

// What ffprobe and ffmpeg make of a file: the fields of each stream (from
// `ffprobe -v error -show_streams`), and every message either tool printed
// while probing it or decoding it to the end. A sound file gives no messages.
class FfprobeReport {
public:
    explicit FfprobeReport(const std::string& path);

    int streamCount() const;
    std::string field(int stream, const std::string& name) const;
    long long number(int stream, const std::string& name) const;
    double decimal(int stream, const std::string& name) const;
    const std::string& probeMessages() const { return probeErrors; }
    const std::string& decodeMessages() const { return decodeErrors; }

private:
    std::map<std::string, std::string> fields;  // "<stream>.<name>" -> value
    std::string probeErrors;
    std::string decodeErrors;
};
