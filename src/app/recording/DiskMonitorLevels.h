#pragma once

#include "DiskMonitorViewControllerDelegate.h"

// Reports each low-space level once while the free space stays under it, and again after
// it has risen above it.
class DiskMonitorLevels {
public:
    void setDelegate(DiskMonitorViewControllerDelegate* delegate) { m_delegate = delegate; }
    // True when the free space (GiB) is below the error level.
    bool validateLevels(double freeSpaceInGB);

private:
    DiskMonitorViewControllerDelegate* m_delegate = nullptr;
    bool m_hasSentWarningNotification = false;
    bool m_hasSentErrorNotification = false;
};
