/*
 * Fetches the profiles a user may choose from, given an authorisation code. The asynchronous entry
 * runs the synchronous one on a background thread, which checks versions first, then asks the
 * service and decodes the reply. Each path ends in exactly one call of the completion, with either
 * profiles or an error.
 */
#include "UploaderProfileProvider.h"

#include "MainThread.h"
#include "UploaderDataFactory.h"
#include "UploaderError.h"
#include "UploaderProxy.h"

namespace VorleskTavrin {

UploaderProfileProvider::UploaderProfileProvider(UploaderProxy& proxy) : m_proxy(&proxy) {}

UploaderProfileProvider UploaderProfileProvider::profileProvider()
{
    return UploaderProfileProvider(UploaderProxy::sharedProxy());
}

UploaderVersioningProvider UploaderProfileProvider::versioningProvider() const
{
    return UploaderVersioningProvider(*m_proxy);
}

void UploaderProfileProvider::profilesForAuthCode(const QString& authCode, Completion completion) const
{
    // The copied provider still points to the same proxy, which must outlive this work.
    MainThread::runInBackground([provider = *this, authCode, completion = std::move(completion)] {
        provider.profilesForAuthCodeSynchronous(authCode, completion);
    });
}

void UploaderProfileProvider::profilesForAuthCodeSynchronous(const QString& authCode, const Completion& completion) const
{
    // Without a code the answer is an empty list and no error, and the service is not contacted.
    if (authCode.isEmpty()) {
        completion({}, std::nullopt);
        return;
    }
    std::optional<TavrinError> error;
    // Any version failure stops here and its error is passed on unchanged.
    if (!versioningProvider().flexibleAPIVersionsMatchReturningErrorSynchronous(&error)) {
        completion({}, error);
        return;
    }
    std::optional<TavrinError> clientError;
    const std::optional<QVariantMap> reply = m_proxy->getProfilesForUser(authCode, &clientError);
    // The client's own error is replaced, so callers see one unavailable error whatever went wrong
    // in the call.
    if (clientError || !reply) {
        completion({}, UploaderError::uploaderUnavailableError());
        return;
    }
    const std::optional<QList<TavrinProfilePtr>> profiles = deserializeProfiles(reply);
    // Only a reply that yields no list counts as a failure; an empty list goes on as a success.
    if (!profiles) {
        completion({}, UploaderError::uploaderUnavailableError());
        return;
    }
    completion(*profiles, std::nullopt);
}

std::optional<QList<TavrinProfilePtr>> UploaderProfileProvider::deserializeProfiles(const std::optional<QVariantMap>& reply)
{
    return UploaderDataFactory::deserializeProfiles(reply);
}

} // namespace VorleskTavrin
