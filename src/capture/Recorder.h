#pragma once

#include "DeliveryGate.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace QVXCapture {

class CaptureHandler;
class CaptureInput;
class DefaultMetaDataCaptureHandlerFactory;
class Observer;
class SourceProvider;

// Runs one recording: its inputs deliver to their handlers on their own threads, and the
// recorder takes the handlers through start, pause, resume and stop. Shared by its users.
class Recorder {
public:
    enum State { Idle = 0, Recording = 1, Paused = 2, Stopped = 3, PreparationFailed = 4 };

    // With the default source provider.
    Recorder();
    explicit Recorder(std::shared_ptr<SourceProvider> sources);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Stops a recording still under way.
    ~Recorder();

    void prepareRecording();
    void startRecording();
    void stopRecording();
    void pauseRecording();
    void unpauseRecording();
    bool isRecording() const;
    int state() const;
    // Seconds recorded, pauses left out.
    double elapsed() const;
    // The inputs whose source could not be opened, or failed or ended while recording; the
    // others record on.
    std::vector<const CaptureInput*> failedInputs() const;
    // Nothing records any more: every input whose source lasts as long as the recording (all
    // but a slide show) has failed.
    bool everyInputFailed() const;

    void attachObserver(Observer* observer);
    void detachObserver(Observer* observer);

    // Used by RecorderBuilder while it builds the recorder.
    SourceProvider& sources() { return *m_sources; }
    DeliveryGate& gate() { return m_gate; }
    void addInput(std::unique_ptr<CaptureInput> input);
    void addHandler(CaptureHandler* handler);
    void keepFactory(std::shared_ptr<DefaultMetaDataCaptureHandlerFactory> factory);

private:
    using Clock = std::chrono::steady_clock;

    double decidePauseTime();
    void setState(State state);
    void stopInputs();

    std::shared_ptr<SourceProvider> m_sources;
    std::shared_ptr<DefaultMetaDataCaptureHandlerFactory> m_factory;
    std::vector<CaptureHandler*> m_handlers;
    DeliveryGate m_gate;
    std::vector<std::unique_ptr<CaptureInput>> m_inputs; // after the gate: they use it until destroyed

    mutable std::mutex m_mutex; // guards the fields below
    State m_state = Idle;
    Clock::time_point m_startTime;
    Clock::duration m_accumulated{};
    std::vector<Observer*> m_observers;
};

} // namespace QVXCapture
