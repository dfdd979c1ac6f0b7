#pragma once

#include "GenericPauserHandler.h"

#include <memory>
#include <mutex>
#include <vector>

namespace QVXCapture {

// Sits between one input's events and its handler so that, when the recorder pauses, every
// input stops at one common pause time. It counts the seconds written; while a pause is being
// decided it holds events back, then lets through those before the pause time (within the
// tolerance) and drops the rest. T offers clone() and durationInSeconds().
template <typename T>
class GenericPauser {
public:
    GenericPauser(GenericPauserHandler<T>& handler, double toleranceSeconds)
        : m_handler(handler)
        , m_tolerance(toleranceSeconds)
    {
    }
    GenericPauser(const GenericPauser&) = delete;
    GenericPauser& operator=(const GenericPauser&) = delete;
    virtual ~GenericPauser() = default;

    virtual double pauseBufferLength()
    {
        std::lock_guard lock(m_mutex);
        double seconds = 0;
        for (const auto& held : m_pauseBuffer)
            seconds += held->durationInSeconds();
        return seconds;
    }

    virtual double numSecondsRecorded()
    {
        std::lock_guard lock(m_mutex);
        return m_recordedSeconds;
    }

    virtual void startCapture()
    {
        std::lock_guard lock(m_mutex);
        m_recordedSeconds = 0;
        m_pauseTime = 0;
    }

    virtual void stopCapture() {}

    // Events are held from now on; answers the seconds recorded so far.
    virtual double prepareForPausing()
    {
        std::lock_guard lock(m_mutex);
        m_buffering = true;
        clearPauseBuffer();
        return m_recordedSeconds;
    }

    // Writes held events up to the pause time; answers the pause time once it is reached,
    // else the seconds recorded.
    virtual double pausingCapture(double pauseSeconds, bool /*flag*/)
    {
        std::lock_guard lock(m_mutex);
        m_pauseTime = pauseSeconds;
        m_buffering = false;
        catchUp();
        return m_pauseTime > 0 && !admitsEvent() ? m_pauseTime : m_recordedSeconds;
    }

    virtual void pauseCapture()
    {
        std::lock_guard lock(m_mutex);
        clearPauseBuffer();
        m_pauseTime = 0;
    }

    // Called on the input's thread; the caller keeps the event.
    void event(const T& event)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_buffering) {
                m_pauseBuffer.push_back(event.clone());
                return;
            }
            if (!admitsEvent())
                return;
        }
        if (m_handler.processEvent(event)) {
            std::lock_guard lock(m_mutex);
            m_recordedSeconds += event.durationInSeconds();
        }
    }

private:
    bool admitsEvent() const { return m_pauseTime <= 0 || m_pauseTime - m_recordedSeconds >= m_tolerance; }

    // Each held event is written at most once, however often a pause is re-decided.
    void catchUp()
    {
        for (; m_heldWritten < m_pauseBuffer.size() && admitsEvent(); ++m_heldWritten) {
            const T& held = *m_pauseBuffer[m_heldWritten];
            if (m_handler.processEvent(held))
                m_recordedSeconds += held.durationInSeconds();
        }
    }

    void clearPauseBuffer()
    {
        m_pauseBuffer.clear();
        m_heldWritten = 0;
    }

    GenericPauserHandler<T>& m_handler;
    const double m_tolerance;
    std::mutex m_mutex;
    bool m_buffering = false;
    std::vector<std::unique_ptr<T>> m_pauseBuffer;
    size_t m_heldWritten = 0;
    double m_recordedSeconds = 0;
    double m_pauseTime = 0;
};

} // namespace QVXCapture
