#pragma once

#include "SystemAudioLevelMonitorDelegate.h"
#include "SystemAudioMonitor.h"

#include <QTimer>

// The computer's own sound as one level for the system-audio indicator. Its owner runs the
// monitor and the timer, which reports every time it fires once started.
class SystemAudioLevelMonitor {
public:
    SystemAudioLevelMonitor();

    SystemAudioMonitor& systemAudioMonitor() { return m_systemAudioMonitor; }
    QTimer& timer() { return m_timer; }
    void setDelegate(SystemAudioLevelMonitorDelegate* delegate) { m_delegate = delegate; }
    void updateAudioMonitor();

private:
    double meanDecibels();

    SystemAudioMonitor m_systemAudioMonitor;
    QTimer m_timer;
    SystemAudioLevelMonitorDelegate* m_delegate = nullptr;
};
