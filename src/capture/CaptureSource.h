#pragma once

#include <string>

namespace QVXCapture {

// Where an input's content comes from: a device, or the synthetic source. read() blocks until
// the next piece is there, as a device does; interrupt() makes a blocked read() give up.
template <typename T>
class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // False when the device cannot be opened.
    virtual bool open() = 0;
    // False once the source has ended or was interrupted.
    virtual bool read(T& piece) = 0;
    virtual void interrupt() = 0;
    // A live source that goes on capturing while nobody reads drops what it holds, so that
    // the next read gives what it captures from now on.
    virtual void discardHeld() {}
    // Why the source ended by itself, naming its device; empty while it runs, and after an
    // interrupt.
    virtual std::string failure() const { return {}; }
};

} // namespace QVXCapture
