#pragma once

#include "QVXWriterExport.h"

#include <chrono>

// Something that takes media data only at times, such as a track's input
// into a movie being written.
class QVXWRITER_EXPORT MediaDataReadiness {
public:
    virtual ~MediaDataReadiness() = default;
    virtual bool isReadyForMoreMediaData() const = 0;
    // Returns when readiness may have changed, or after at most the given
    // time; the default just lets the time pass.
    virtual void waitForReadinessChange(std::chrono::milliseconds atMost) const;
};
