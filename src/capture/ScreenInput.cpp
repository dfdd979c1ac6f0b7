#include "ScreenInput.h"

#include "VideoCaptureHandler.h"

namespace QVXCapture {

void ScreenInput::deliverRead()
{
    handler()->videoEvent(this, CaptureBuffer{frame().image, frame().framePeriods});
}

} // namespace QVXCapture
