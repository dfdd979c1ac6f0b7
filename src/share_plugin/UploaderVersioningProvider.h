#pragma once

#include "TavrinError.h"

#include <QString>

#include <functional>
#include <optional>

class UploaderProxy;

namespace VorleskTavrin {

// Whether the uploader service speaks the interface this plug-in was built for.
class UploaderVersioningProvider
{
public:
    static constexpr char supportedFlexibleAPIVersion[] = "A";

    using Completion = std::function<void(const QString& version, const std::optional<TavrinError>& error)>;

    explicit UploaderVersioningProvider(UploaderProxy& proxy);
    static UploaderVersioningProvider versioningProvider();

    // The completion runs on a background thread.
    void flexibleAPIVersionWithCompletion(Completion completion) const;
    void flexibleAPIVersionSynchronousWithCompletion(const Completion& completion) const;
    // A null answer means the service gave none.
    static TavrinError errorForFlexibleAPIResponse(const QString& response);
    bool flexibleAPIVersionsMatchReturningErrorSynchronous(std::optional<TavrinError>* error) const;

private:
    UploaderProxy* m_proxy;
};

} // namespace VorleskTavrin
