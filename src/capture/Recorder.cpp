/*
 * Takes a recording through a small state machine that begins at Idle; start, pause, resume and
 * stop return at once when called in a state they do not expect. Commands go straight to the
 * handlers, while the inputs work against a shared gate that is opened, paused and stopped around
 * those calls. The mutex covers the state, the times and the observer list. The lists of inputs
 * and handlers are read without it, so they must be complete before recording starts.
 */
#include "Recorder.h"

#include "CaptureHandler.h"
#include "CaptureInput.h"
#include "DefaultMetaDataCaptureHandlerFactory.h"
#include "Observer.h"
#include "SourceProvider.h"

#include <algorithm>
#include <cfloat>

namespace QVXCapture {

namespace {

// How long the inputs get to reach a common pause time.
constexpr std::chrono::seconds s_pauseCatchUpLimit{2};

} // namespace

Recorder::Recorder()
    : Recorder(SourceProvider::defaultProvider())
{
}

Recorder::Recorder(std::shared_ptr<SourceProvider> sources)
    : m_sources(std::move(sources))
{
}

Recorder::~Recorder()
{
    // An observer still attached is called from here if a recording is under way, so it must
    // outlive the recorder or detach first.
    stopRecording();
}

// Every input is tried, so that all the sources that cannot be had are known at once.
void Recorder::prepareRecording()
{
    bool prepared = true;
    // The call stands left of && so that an earlier failure cannot short-circuit it. Success
    // leaves a new recorder at Idle, so observers hear nothing.
    for (const auto& input : m_inputs)
        prepared = input->prepareCapture() && prepared;
    setState(prepared ? Idle : PreparationFailed);
}

void Recorder::startRecording()
{
    if (state() != Idle)
        return;
    // Handlers start before the inputs and before the gate opens, so they are ready for the first
    // event.
    for (CaptureHandler* handler : m_handlers)
        handler->startCapture();
    for (const auto& input : m_inputs)
        input->startCapture();
    {
        std::lock_guard lock(m_mutex);
        m_startTime = Clock::now();
    }
    m_gate.open();
    setState(Recording);
}

void Recorder::stopRecording()
{
    const State current = static_cast<State>(state());
    if (current != Recording && current != Paused)
        return;
    for (CaptureHandler* handler : m_handlers)
        handler->stoppingCapture();
    stopInputs();
    for (CaptureHandler* handler : m_handlers)
        handler->stopCapture();
    {
        std::lock_guard lock(m_mutex);
        // A paused recording had its last stretch added by pauseRecording. After 5 s recorded and
        // 3 s paused, stopping adds nothing and the total stays 5 s.
        if (current == Recording)
            m_accumulated += Clock::now() - m_startTime;
    }
    setState(Stopped);
}

void Recorder::pauseRecording()
{
    if (state() != Recording)
        return;
    // Must come before the gate pauses: the inputs that lag behind need to go on delivering to
    // reach the chosen time.
    const double pauseTime = decidePauseTime();
    m_gate.pause();
    for (CaptureHandler* handler : m_handlers)
        handler->pauseCapture(pauseTime);
    {
        std::lock_guard lock(m_mutex);
        m_accumulated += Clock::now() - m_startTime;
    }
    setState(Paused);
}

void Recorder::unpauseRecording()
{
    if (state() != Paused)
        return;
    for (CaptureHandler* handler : m_handlers)
        handler->unpauseCapture();
    {
        std::lock_guard lock(m_mutex);
        m_startTime = Clock::now();
    }
    m_gate.open();
    setState(Recording);
}

bool Recorder::isRecording() const
{
    return state() == Recording;
}

int Recorder::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

double Recorder::elapsed() const
{
    std::lock_guard lock(m_mutex);
    Clock::duration total = m_accumulated;
    if (m_state == Recording)
        total += Clock::now() - m_startTime;
    return std::chrono::duration<double>(total).count();
}

std::vector<const CaptureInput*> Recorder::failedInputs() const
{
    std::vector<const CaptureInput*> failed;
    for (const auto& input : m_inputs) {
        if (input->state() == CaptureInput::Failed)
            failed.push_back(input.get());
    }
    return failed;
}

bool Recorder::everyInputFailed() const
{
    const auto lasting = [](const auto& input) { return !input->mayEnd(); };
    const auto failed = [](const auto& input) { return input->state() == CaptureInput::Failed; };
    // all_of is true for an empty range, so any_of is needed to answer false when no lasting input
    // exists.
    return std::any_of(m_inputs.begin(), m_inputs.end(), lasting)
           && std::all_of(m_inputs.begin(), m_inputs.end(),
                          [&](const auto& input) { return !lasting(input) || failed(input); });
}

void Recorder::attachObserver(Observer* observer)
{
    std::lock_guard lock(m_mutex);
    m_observers.push_back(observer);
}

void Recorder::detachObserver(Observer* observer)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_observers, observer);
}

void Recorder::addInput(std::unique_ptr<CaptureInput> input)
{
    m_inputs.push_back(std::move(input));
}

void Recorder::addHandler(CaptureHandler* handler)
{
    // A handler that serves several inputs is offered once for each; held twice, it would get
    // every lifecycle call twice.
    if (handler != nullptr && std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
        m_handlers.push_back(handler);
}

void Recorder::keepFactory(std::shared_ptr<DefaultMetaDataCaptureHandlerFactory> factory)
{
    m_factory = std::move(factory);
}

// Every handler holds its events from now; the pause falls at the furthest time any input has
// recorded, and the others go on writing live events until they reach it.
double Recorder::decidePauseTime()
{
    // With handlers at 9.8 s and 10.0 s the pause time is 10.0, and the loop runs until the lowest
    // answer is at least 10.0 or two seconds are over.
    double pauseTime = DBL_MIN;
    for (CaptureHandler* handler : m_handlers)
        pauseTime = std::max(pauseTime, handler->prepareToPauseCapture());
    const Clock::time_point deadline = Clock::now() + s_pauseCatchUpLimit;
    while (true) {
        // Read before the handlers are asked, so that a delivery arriving while they answer counts
        // as later than the one seen.
        const uint64_t seen = m_gate.deliveredCount();
        double reached = DBL_MAX;
        for (CaptureHandler* handler : m_handlers)
            reached = std::min(reached, handler->pausingCapture(pauseTime, false));
        if (reached >= pauseTime || Clock::now() >= deadline)
            return pauseTime;
        m_gate.waitForDeliveryAfter(seen, deadline);
    }
}

void Recorder::setState(State state)
{
    // Observers are called from a copy after the lock is released, because they may call state(),
    // which takes the same non-recursive mutex.
    std::vector<Observer*> observers;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == state)
            return;
        m_state = state;
        observers = m_observers;
    }
    for (Observer* observer : observers)
        observer->observerUpdate(*this);
}

void Recorder::stopInputs()
{
    m_gate.stop();
    for (const auto& input : m_inputs)
        input->stopCapture();
}

} // namespace QVXCapture
