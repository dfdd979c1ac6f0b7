/*
 * Turns successive free-space readings into single reports, with two flags that survive between
 * calls and are cleared when the space recovers.
 */
#include "DiskMonitorLevels.h"

#include "DiskMonitor.h"

bool DiskMonitorLevels::validateLevels(double freeSpaceInGB)
{
    if (freeSpaceInGB < DiskMonitor::errorLevel) {
        if (!m_hasSentErrorNotification && m_delegate)
            m_delegate->errorLevelReached();
        m_hasSentErrorNotification = true;
        // An error also counts as the warning, so climbing from 50 to 200 MiB reports nothing
        // more.
        m_hasSentWarningNotification = true;
        return true;
    }
    if (freeSpaceInGB >= DiskMonitor::warningLevel) {
        m_hasSentWarningNotification = false;
    } else if (!m_hasSentWarningNotification) {
        if (m_delegate)
            m_delegate->warningLevelReached();
        m_hasSentWarningNotification = true;
    }
    m_hasSentErrorNotification = false;
    return false;
}
