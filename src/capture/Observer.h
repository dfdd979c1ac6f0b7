#pragma once

namespace QVXCapture {

class Recorder;

// Told of every change of a recorder's state.
class Observer {
public:
    virtual ~Observer() = default;
    virtual void observerUpdate(Recorder& recorder) = 0;
};

} // namespace QVXCapture
