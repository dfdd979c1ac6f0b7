#pragma once

#include <string>
#include <vector>

// What ffprobe and ffmpeg say of a movie file, for the tests.
struct MovieProbe {
    struct Stream {
        std::string codecType;
        std::string codecName;
        double duration = 0;
        int width = 0;
        int height = 0;
        int sampleRate = 0;
        int channels = 0;
    };

    bool accepted = false; // ffprobe -v error printed nothing and succeeded
    std::string errors;
    std::vector<Stream> streams;

    static MovieProbe of(const std::string& path);
    // Decodes every stream; empty when the decoder complained.
    static std::string frameHashes(const std::string& path);
    // Output and exit status of a shell command.
    static std::pair<std::string, int> run(const std::string& command);
};
