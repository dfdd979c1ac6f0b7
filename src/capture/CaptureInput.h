#pragma once

#include <atomic>
#include <thread>

namespace QVXCapture {

class DeliveryGate;

// An input of the engine: reads its source on a thread of its own and delivers each piece to
// its handler while the gate is open. Inputs deliver at the same time as one another.
class CaptureInput {
public:
    enum State { Stopped = 0, Running = 1, Failed = 2 };

    explicit CaptureInput(DeliveryGate& gate);
    CaptureInput(const CaptureInput&) = delete;
    CaptureInput& operator=(const CaptureInput&) = delete;
    // The owner stops the input first.
    virtual ~CaptureInput();

    // Opens the source; false, and Failed, when it is not available.
    bool prepareCapture();
    void startCapture();
    // Ends the thread; the gate must have been stopped or be open.
    void stopCapture();
    // Failed: the source could not be opened, ended by itself (a device unplugged) or could not
    // be written.
    int state() const { return m_state; }
    // The source gave no more: it ended (a device unplugged) or the input was stopped.
    bool sourceEnded() const { return m_sourceEnded; }
    // A source that ends before the recording does (a slide show that is over) has not failed.
    virtual bool mayEnd() const { return false; }

protected:
    DeliveryGate& gate() const { return m_gate; }
    virtual bool openSource() = 0;
    // Blocks for the next piece; false when the source ended.
    virtual bool readNext() = 0;
    // Hands the piece read to the handler.
    virtual void deliverRead() = 0;
    virtual void interruptSource() = 0;
    // A live source (sound) goes on capturing while its input waits at the closed gate, and
    // holds what it captured for the next reads.
    virtual bool capturesWhileWaiting() const { return false; }
    virtual void discardHeldBySource() {}

private:
    void run();

    DeliveryGate& m_gate;
    std::thread m_thread;
    std::atomic<int> m_state{Stopped};
    std::atomic<bool> m_sourceEnded{false};
    std::atomic<bool> m_stopping{false};
};

} // namespace QVXCapture
