#pragma once

#include "Presenter.h"
#include "TavrinError.h"
#include "TavrinPresentation.h"

#include <QString>

#include <functional>
#include <optional>

// Hands a finished presentation to the uploader service.
class PresentationSubmissionProtocol
{
public:
    using Completion = std::function<void(bool accepted, const std::optional<TavrinError>& error)>;

    virtual ~PresentationSubmissionProtocol() = default;

    virtual bool submitUsageData(const QString& usageData, std::optional<TavrinError>* error) = 0;
    // Returns at once; the completion runs exactly once, on another thread.
    virtual void uploadPresentation(TavrinPresentation& presentation, const Presenter& presenter, bool needsMove,
                                    Completion completion) = 0;
};
