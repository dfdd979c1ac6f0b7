#pragma once

class AutomaticGainControl;

// Receives automatic gain control's steps: positive raises the input volume, negative lowers it.
class AutomaticGainControlDelegate {
public:
    virtual ~AutomaticGainControlDelegate() = default;
    virtual void automaticGainControl(AutomaticGainControl& control, float shouldAdjustVolume) = 0;
};
