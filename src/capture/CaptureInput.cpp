#include "CaptureInput.h"

#include "DeliveryGate.h"

#include <iostream>
#include <stdexcept>

namespace QVXCapture {

CaptureInput::CaptureInput(DeliveryGate& gate)
    : m_gate(gate)
{
}

CaptureInput::~CaptureInput()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CaptureInput::prepareCapture()
{
    const bool opened = openSource();
    m_state = opened ? Stopped : Failed;
    return opened;
}

void CaptureInput::startCapture()
{
    m_state = Running;
    m_thread = std::thread(&CaptureInput::run, this);
}

void CaptureInput::stopCapture()
{
    m_stopping = true;
    interruptSource();
    if (m_thread.joinable())
        m_thread.join();
    if (m_state == Running)
        m_state = Stopped;
}

void CaptureInput::run()
{
    using Entry = DeliveryGate::Entry;
    uint64_t openingsSeen = 0;
    while (readNext()) {
        Entry entry = m_gate.enter(openingsSeen);
        while (entry == Entry::Reopened && !capturesWhileWaiting())
            entry = m_gate.enter(openingsSeen);
        if (entry == Entry::Stopped)
            return;
        if (entry == Entry::Reopened) {
            // Captured before the start or during a pause: none of it may reach the recording,
            // nor what the source went on capturing and holds.
            discardHeldBySource();
            continue;
        }
        try {
            deliverRead();
        } catch (const std::exception& error) {
            // A handler that cannot write stops this input only; the recording goes on.
            std::cerr << "QVXCapture: input stopped: " << error.what() << std::endl;
            m_state = Failed;
            m_gate.leave();
            interruptSource(); // so that sources kept in step with this one go on
            return;
        }
        m_gate.leave();
    }
    m_sourceEnded = true;
    if (!m_stopping && !mayEnd())
        m_state = Failed;
}

} // namespace QVXCapture
