#pragma once

#include "AudioLevelMonitor.h"
#include "LostAudioLevelMonitorDelegate.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

// Tells the recording window when the microphone has stayed silent too long.
class LostAudioMonitor : public AudioLevelMonitorDelegate {
public:
    // A steady clock, so that a change of the wall clock neither raises nor delays the alarm.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The meter of the microphone a recording starting now records, not started.
    LostAudioMonitor();
    LostAudioMonitor(std::unique_ptr<AudioLevelMonitor> meter, Clock clock);
    ~LostAudioMonitor() override;

    // Whether the uploader configuration switches monitoring on for a recording.
    static bool monitorLostAudio();

    float lostAudioDecibelLevel = -70;
    double lostAudioTimeFrame = 45;

    void setDelegate(LostAudioLevelMonitorDelegate* delegate) { m_delegate = delegate; }
    AudioLevelMonitor& currentAudioMonitor() { return *m_currentAudioMonitor; }
    void powerLevelChangedTo(float powerLevel) override;
    float rollingDecibelAverage(float powerLevel);
    // After a pause, a resume or the dialog: a new alarm needs a whole silent stretch again.
    void resetLostAudioClock();

private:
    bool silentLongEnough(std::chrono::steady_clock::time_point now) const;
    // The recording goes on with another microphone when its own goes: so does the meter.
    void followRecordedMicrophone();

    Clock m_clock;
    LostAudioLevelMonitorDelegate* m_delegate = nullptr;
    std::chrono::steady_clock::time_point m_dateOfAudioLost;
    std::deque<float> m_rollingAverage;
    std::unique_ptr<AudioLevelMonitor> m_currentAudioMonitor;
    // The meter replaced during its own reading, released at the next reading of its successor.
    std::unique_ptr<AudioLevelMonitor> m_replacedAudioMonitor;
    float m_decibelTotal = 0;
    bool m_hasShownLostAudio = false;
};
