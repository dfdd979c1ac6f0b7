/*
 * Receives the alarm LostAudioMonitor raises once per silent stretch.
 */
#pragma once

class LostAudioLevelMonitorDelegate {
public:
    virtual ~LostAudioLevelMonitorDelegate() = default;
    virtual void didLoseAudio() = 0;
};
