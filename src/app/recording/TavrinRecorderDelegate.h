#pragma once

#include <QString>

// Told when a source cannot be recorded, so that the presenter learns of it at once instead
// of recording without it unawares. Each call names the device as the presenter knows it
// (several are joined by commas).
class TavrinRecorderDelegate {
public:
    virtual ~TavrinRecorderDelegate() = default;
    // Nothing of the segment was started: the presenter chooses again.
    virtual void recorderFailedToPrepare(const QString& device) = 0;
    // The device ended while recording; the other sources record on.
    virtual void recorderSourceFailed(const QString& device) = 0;
    // The last source still recording ended: nothing records any more. Names every device
    // that failed in the segment.
    virtual void recorderLostEverySource(const QString& devices) = 0;
};
