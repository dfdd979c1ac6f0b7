#pragma once

namespace QVXCapture {

// A timed piece of side data (a slide, for instance), time in seconds of the recording.
template <typename T>
struct Buffer {
    T info;
    double timeInSeconds = 0;
};

} // namespace QVXCapture
