#pragma once

#include <QString>

// Told when a segment cannot be recorded, so that the presenter learns of it (the recording
// window shows the reason) instead of recording nothing unawares.
class TavrinRecorderDelegate {
public:
    virtual ~TavrinRecorderDelegate() = default;
    virtual void recorderFailedToPrepare(const QString& reason) = 0;
};
