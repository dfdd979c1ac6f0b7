#pragma once

#include "CameraDevice.h"

#include <optional>

class WebcamSelectorViewController;

// Told the camera the presenter chose, or none for "No camera".
class WebcamSelectorViewControllerDelegate {
public:
    virtual ~WebcamSelectorViewControllerDelegate() = default;
    virtual void webcamSelector(WebcamSelectorViewController& selector,
                                const std::optional<QVXCapture::CameraDevice>& didSelectDevice) = 0;
};
