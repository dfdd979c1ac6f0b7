#pragma once

#include "Handler.h"
#include "SlideInfo.h"

#include <memory>
#include <string>

namespace QVXCapture {

class PresentationDataPoller;

// The engine's own slide handler: takes the slides of a recording and keeps nothing of them.
class QVXMPresentationDataHandler : public Handler<PresentationDataPoller, SlideInfo> {
public:
    static std::unique_ptr<QVXMPresentationDataHandler> create(const std::string& temporaryFolder,
                                                               const std::string& path);

    void addInput(PresentationDataPoller* poller) override;
    void event(PresentationDataPoller* poller, const Buffer<SlideInfo>& slide) override;
};

} // namespace QVXCapture
