/*
 * Hands a meter's readings on without tying it to their user.
 */
#pragma once

class AudioLevelMonitorDelegate {
public:
    virtual ~AudioLevelMonitorDelegate() = default;
    // Decibels, always finite.
    virtual void powerLevelChangedTo(float powerLevel) = 0;
};
