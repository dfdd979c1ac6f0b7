/*
 * Stays attached to a recorder from construction to destruction and prints a line to standard
 * output at each update that finds the state at 5 or above; lower states pass silently.
 */
#include "QVXCaptureErrorHandler.h"

#include "Recorder.h"

#include <cstdio>

namespace {

constexpr int s_firstUnhandledState = 5;

} // namespace

QVXCaptureErrorHandler::QVXCaptureErrorHandler(std::shared_ptr<QVXCapture::Recorder> recorder)
    : m_recorder(std::move(recorder))
{
    m_recorder->attachObserver(this);
}

QVXCaptureErrorHandler::~QVXCaptureErrorHandler()
{
    m_recorder->detachObserver(this);
}

void QVXCaptureErrorHandler::observerUpdate(QVXCapture::Recorder& recorder)
{
    if (recorder.state() >= s_firstUnhandledState)
        std::puts("QVXCaptureErrorHandler: state change not accounted for");
}
