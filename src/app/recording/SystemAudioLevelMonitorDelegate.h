#pragma once

class SystemAudioLevelMonitorDelegate {
public:
    virtual ~SystemAudioLevelMonitorDelegate() = default;
    // 0 at a mean of -50 dB, 1 at 0 dB.
    virtual void systemAudioLevelChangedTo(double level) = 0;
};
