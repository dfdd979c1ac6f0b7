/*
 * Decides whether the service's interface version equals "A", and turns any other answer into an
 * error that tells which side is behind or that none answered. Each route ends in the synchronous
 * call, which blocks on the proxy and then calls its completion once before it returns; the
 * matching check relies on that order to read its responder.
 */
#include "UploaderVersioningProvider.h"

#include "MainThread.h"
#include "SlowWork.h"
#include "SimpleStringResponder.h"
#include "UploaderError.h"
#include "UploaderProxy.h"

namespace VorleskTavrin {

UploaderVersioningProvider::UploaderVersioningProvider(UploaderProxy& proxy) : m_proxy(&proxy) {}

UploaderVersioningProvider UploaderVersioningProvider::versioningProvider()
{
    return UploaderVersioningProvider(UploaderProxy::sharedProxy());
}

void UploaderVersioningProvider::flexibleAPIVersionWithCompletion(Completion completion) const
{
    // Copies this object, so the caller's provider may go before the work runs; the proxy behind
    // the pointer must stay.
    MainThread::runInBackground([provider = *this, completion = std::move(completion)] {
        provider.flexibleAPIVersionSynchronousWithCompletion(completion);
    });
}

void UploaderVersioningProvider::flexibleAPIVersionSynchronousWithCompletion(const Completion& completion) const
{
    const SlowWork call("asking the uploader service its interface version");
    const QString version = m_proxy->flexibleAPIVersion();
    if (version == QLatin1String(supportedFlexibleAPIVersion))
        completion(version, std::nullopt);
    else
        completion(version, errorForFlexibleAPIResponse(version));
}

TavrinError UploaderVersioningProvider::errorForFlexibleAPIResponse(const QString& response)
{
    if (response.isNull())
        return UploaderError::uploaderUnavailableError();
    // Versions are ordered as text: "B" is above "A" and blames the plug-in, while "9" and an
    // empty answer are below it and blame the recorder.
    if (QString::compare(response, QLatin1String(supportedFlexibleAPIVersion)) > 0)
        return UploaderError::pluginFlexibleAPIOutOfDateError();
    return UploaderError::desktopRecorderOutOfDateError();
}

bool UploaderVersioningProvider::flexibleAPIVersionsMatchReturningErrorSynchronous(std::optional<TavrinError>* error) const
{
    SimpleStringResponder responder;
    flexibleAPIVersionSynchronousWithCompletion([&responder](const QString& version, const std::optional<TavrinError>& failure) {
        responder.responseReceived(version, failure);
    });
    // Written on a match too, which clears an error the caller had left there.
    if (error)
        *error = responder.error();
    return !responder.error();
}

} // namespace VorleskTavrin
