#pragma once

#include "Buffer.h"
#include "CaptureSource.h"
#include "Pacer.h"
#include "SlideInfo.h"

namespace QVXCapture {

// A slide show of a set number of slides, one every interval, slide n shown at
// (n - 1) x interval seconds; it ends after the last slide.
class SyntheticSlideSource : public CaptureSource<Buffer<SlideInfo>> {
public:
    SyntheticSlideSource(int slideCount, double intervalSeconds, bool paced);

    bool open() override;
    bool read(Buffer<SlideInfo>& slide) override;
    void interrupt() override;

private:
    const int m_slideCount;
    const double m_interval;
    Pacer m_pacer;
    int m_shown = 0;
};

} // namespace QVXCapture
