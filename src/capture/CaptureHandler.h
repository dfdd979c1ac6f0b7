#pragma once

#include <cstdint>
#include <string>

namespace QVXCapture {

// What the recorder asks of every handler over a recording's life. Times are seconds of the
// handler's own recorded timeline.
class CaptureHandler {
public:
    explicit CaptureHandler(std::string name = "CaptureHandler")
        : m_name(std::move(name))
    {
    }
    virtual ~CaptureHandler() = default;

    const std::string& name() const { return m_name; }

    virtual void startCapture() {}
    virtual void stoppingCapture() {}
    virtual void stopCapture() {}
    // Events are held from now on; answers the furthest time recorded by any input.
    virtual double prepareToPauseCapture() { return 0; }
    // Writes up to the common pause time; answers it once every input got there, else the least
    // recorded time. The recorder repeats the call while live events still arrive.
    virtual double pausingCapture(double pauseSeconds, bool /*flag*/) { return pauseSeconds; }
    // Nothing is delivered from now until unpauseCapture.
    virtual double pauseCapture(double pauseSeconds) { return pauseSeconds; }
    virtual void unpauseCapture() {}
    virtual uint64_t getNumScreenFramesWritten() { return 0; }
    virtual double maxSecondsRecorded() { return 0; }
    virtual double minSecondsRecorded() { return 0; }
    virtual double pauseBufferLength() { return 0; }
    virtual bool isContinuous() { return false; }

private:
    std::string m_name;
};

} // namespace QVXCapture
