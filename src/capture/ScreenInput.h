#pragma once

#include "VideoEventIssuer.h"

namespace QVXCapture {

// The screen (or a part of it), delivered as capture buffers.
class ScreenInput : public VideoEventIssuer {
public:
    using VideoEventIssuer::VideoEventIssuer;

private:
    void deliverRead() override;
};

} // namespace QVXCapture
