/*
 * Takes ownership of the given recorder, or creates one for null, before setting its rate.
 */
#include "TavrinRecorderInterface.h"

#include "TavrinConstants.h"

TavrinRecorderInterface::TavrinRecorderInterface(std::unique_ptr<TavrinRealTimeRecorder> recorder)
    : m_recorder(recorder ? std::move(recorder) : std::make_unique<TavrinRealTimeRecorder>())
{
    m_recorder->setFps(TavrinConstants::fps);
}
