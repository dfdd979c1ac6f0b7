/*
 * Receives the low-space reports, called from within DiskMonitorLevels::validateLevels.
 */
#pragma once

class DiskMonitorViewControllerDelegate {
public:
    virtual ~DiskMonitorViewControllerDelegate() = default;
    virtual void warningLevelReached() = 0;
    virtual void errorLevelReached() = 0;
};
