#pragma once

#include "MediaDataReadiness.h"
#include "QVXWriterExport.h"

// The bounded wait every track makes before it appends a sample.
class QVXWRITER_EXPORT AVAssetWriterTimeoutWaiter {
public:
    // True when the input became ready, false when the time-out passed
    // first. The input is polled in steps of 10 ms and the clock is read
    // every tenth step, so a time-out ends up to 0.1 s late.
    static bool waitForWriter(const MediaDataReadiness& input, double timeoutSeconds);
};
