#pragma once

#include <chrono>
#include <optional>

namespace QVXCapture {

// A timed piece of side data (a slide, for instance), time in seconds of the recording.
template <typename T>
struct Buffer {
    T info;
    double timeInSeconds = 0;
    // When it was seen, from sources that watch the real desktop; its time is then the
    // recording clock's at that instant.
    std::optional<std::chrono::steady_clock::time_point> captureTime;
};

} // namespace QVXCapture
