#pragma once

namespace QVXCapture {

// Writes the events a GenericPauser lets through.
template <typename T>
class GenericPauserHandler {
public:
    virtual ~GenericPauserHandler() = default;
    // Answers whether the event was written; only written events count as recorded time.
    virtual bool processEvent(const T& event) = 0;
};

} // namespace QVXCapture
