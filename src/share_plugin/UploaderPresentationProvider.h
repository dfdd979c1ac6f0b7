#pragma once

#include "FileReservation.h"

#include "TavrinAuthenticationInfo.h"
#include "TavrinPresentation.h"
#include "TavrinProfile.h"
#include "UploaderStatusProvider.h"
#include "UploaderVersioningProvider.h"

#include <functional>
#include <optional>

class UploaderProxy;

namespace VorleskTavrin {

// Hands a presentation's files to the uploader service.
class UploaderPresentationProvider
{
public:
    using Completion = std::function<void(bool accepted, const std::optional<TavrinError>& error)>;

    explicit UploaderPresentationProvider(UploaderProxy& proxy);
    static UploaderPresentationProvider presentationProvider();
    UploaderVersioningProvider versioningProvider() const;
    UploaderStatusProvider& statusProvider() const;

    // The completion runs once, on a background thread. The presentation's
    // files are the caller's own copies: on success the service owns them,
    // on failure they are gone.
    void uploadPresentation(const TavrinPresentationPtr& presentation, const TavrinProfilePtr& profile,
                            const TavrinAuthenticationInfoPtr& authInfo, Completion completion) const;
    void uploadPresentationSynchronous(const TavrinPresentationPtr& presentation, const TavrinProfilePtr& profile,
                                       const TavrinAuthenticationInfoPtr& authInfo, const Completion& completion) const;

    // Moves every file to a reserved name in Capturing and points the
    // presentation there; false at the first file that cannot be moved.
    static bool moveFilesForPresentation(TavrinPresentation& presentation);
    // Capturing is the installation's: it is never made or changed here.
    static bool ensureCapturingDirectoryExists();
    static void deleteCopiedFilesForPresentation(const TavrinPresentation& presentation);

private:
    std::optional<TavrinError> handOffRefusal(const TavrinAuthenticationInfoPtr& authInfo) const;
    static bool moveFile(const QString& source, const FileReservation& destination);

    UploaderProxy* m_proxy;
};

} // namespace VorleskTavrin
