/*
 * Turns three kinds of sign-in, by password, by known auth code and by access token, into one
 * completion that carries login info or an error. The asynchronous methods copy the provider into
 * a background task, which runs the matching synchronous method. That method checks API versions
 * first, then calls the proxy, translates its numeric error codes and rejects a result without an
 * auth code. Password and token sign-ins share one lock, because the proxy's reply is read in a
 * second call.
 */
#include "UploaderAuthenticationProvider.h"

#include "LoginError.h"
#include "MainThread.h"
#include "NSStringCategory.h"
#include "UploaderDataFactory.h"
#include "UploaderError.h"
#include "UploaderProxy.h"

#include <mutex>

namespace VorleskTavrin {
namespace {
// A proxy keeps only its latest sign-in reply, so sign-ins take turns: each
// reads the reply of its own call, never one that another sign-in made.
std::mutex signInTurn;
} // namespace

UploaderAuthenticationProvider::UploaderAuthenticationProvider(UploaderProxy& proxy) : m_proxy(&proxy) {}

UploaderAuthenticationProvider UploaderAuthenticationProvider::authenticationProvider()
{
    return UploaderAuthenticationProvider(UploaderProxy::sharedProxy());
}

UploaderVersioningProvider UploaderAuthenticationProvider::versioningProvider() const
{
    return UploaderVersioningProvider(*m_proxy);
}

void UploaderAuthenticationProvider::authenticateUser(const QString& userName, const QString& password,
                                                      Completion completion) const
{
    std::optional<TavrinError> error;
    if (isUsernameOrPasswordMissing(userName, password, &error)) {
        completion(nullptr, error);
        return;
    }
    // Capturing the provider by value lets a temporary from authenticationProvider() go away
    // before the task runs.
    MainThread::runInBackground([provider = *this, userName, password, completion = std::move(completion)] {
        provider.authenticateUserSynchronous(userName, password, completion);
    });
}

void UploaderAuthenticationProvider::authenticateUserWithAuth(const QString& authCode, const QString& userName,
                                                              const QString& email, const QString& fullName,
                                                              Completion completion) const
{
    // A null code ends with neither info nor error, so callers must handle both being absent. An
    // empty but non-null code passes this test and goes on to the background task.
    if (authCode.isNull()) {
        completion(nullptr, std::nullopt);
        return;
    }
    MainThread::runInBackground([provider = *this, authCode, userName, email, fullName, completion = std::move(completion)] {
        provider.authenticateUserSynchronousWithAuth(authCode, userName, email, fullName, completion);
    });
}

void UploaderAuthenticationProvider::authenticateUserWithAccessToken(const QString& accessToken, Completion completion) const
{
    MainThread::runInBackground([provider = *this, accessToken, completion = std::move(completion)] {
        provider.authenticateUserSynchronousWithOAuth(accessToken, completion);
    });
}

void UploaderAuthenticationProvider::authenticateUserSynchronous(const QString& userName, const QString& password,
                                                                 const Completion& completion) const
{
    std::optional<TavrinError> error;
    // A version mismatch ends the attempt here, before the password is handed to the proxy.
    if (!versioningProvider().flexibleAPIVersionsMatchReturningErrorSynchronous(&error)) {
        completion(nullptr, error);
        return;
    }
    TavrinAuthenticationInfoPtr authInfo = loginThroughProxy(
        [&](std::optional<TavrinError>* failure) { m_proxy->authenticateUser(userName, password, failure); }, &error);
    // The reply supplies only the code, e-mail and display name, so the user name and password
    // come from the caller. After a failed login there is no info to fill.
    if (authInfo) {
        authInfo->setUserName(userName);
        authInfo->setPassword(password);
    }
    // Catches a login that reported no error yet gave no reply or no code: the info is dropped and
    // the incorrect-login error takes its place.
    if (isAuthcodeMissing(authInfo, &error))
        authInfo.reset();
    completion(authInfo, error);
}

void UploaderAuthenticationProvider::authenticateUserSynchronousWithAuth(const QString& authCode,
                                                                         const QString& userName,
                                                                         const QString& email,
                                                                         const QString& fullName,
                                                                         const Completion& completion) const
{
    std::optional<TavrinError> error;
    if (!versioningProvider().flexibleAPIVersionsMatchReturningErrorSynchronous(&error)) {
        completion(nullptr, error);
        return;
    }
    std::optional<TavrinError> clientError;
    TavrinAuthenticationInfoPtr authInfo;
    // Success here means that the service accepted the code; the info is then built from the
    // caller's own values. No stored reply is read, so this path doesn't take the sign-in lock.
    if (m_proxy->getProfilesForUser(authCode, &clientError)) {
        authInfo = std::make_shared<TavrinAuthenticationInfo>();
        authInfo->setAuthCode(authCode);
        authInfo->setUserName(userName);
        authInfo->setFullName(fullName);
        authInfo->setEmail(email);
    } else {
        // A failure without a client error leaves error empty, and isAuthcodeMissing below then
        // supplies the incorrect-login error.
        UploaderError::convertUploaderError(clientError, &error);
    }
    if (isAuthcodeMissing(authInfo, &error))
        authInfo.reset();
    completion(authInfo, error);
}

void UploaderAuthenticationProvider::authenticateUserSynchronousWithOAuth(const QString& accessToken,
                                                                          const Completion& completion) const
{
    std::optional<TavrinError> error;
    if (!versioningProvider().flexibleAPIVersionsMatchReturningErrorSynchronous(&error)) {
        completion(nullptr, error);
        return;
    }
    TavrinAuthenticationInfoPtr authInfo = loginThroughProxy(
        [&](std::optional<TavrinError>* failure) { m_proxy->authenticateUserWithAccessToken(accessToken, failure); },
        &error);
    if (isAuthcodeMissing(authInfo, &error))
        authInfo.reset();
    completion(authInfo, error);
}

TavrinAuthenticationInfoPtr UploaderAuthenticationProvider::loginThroughProxy(
    const std::function<void(std::optional<TavrinError>*)>& login, std::optional<TavrinError>* error) const
{
    std::optional<QVariantMap> reply;
    std::optional<TavrinError> clientError;
    {
        // Held across both calls and shared by all proxies, so a slow login keeps other password
        // and token sign-ins waiting. Error mapping and parsing work on local copies and stay
        // outside.
        std::scoped_lock turn(signInTurn);
        login(&clientError);
        reply = m_proxy->metaData();
    }
    // Tested before the reply, so whatever metaData() gave after a failed login is ignored.
    if (clientError) {
        *error = loginErrorFromClientCode(clientError->code());
        return nullptr;
    }
    if (!reply)
        return nullptr;
    return deserializeAuthInfo(*reply);
}

// These codes differ from those that convertUploaderError reads: 13 gives the certificate error
// here but the locked-account error there, and 6 gives invalid access level here but incorrect
// login there. The two tables can't be merged.
TavrinError UploaderAuthenticationProvider::loginErrorFromClientCode(qint64 code)
{
    switch (code) {
    case 7:
        return LoginError::loginIncorrectUsernameOrPasswordError();
    case 9:
        return LoginError::loginAccountLockedError();
    case 6:
        return LoginError::loginInvalidAccessLevelError();
    case 13:
        return UploaderError::uploaderSSLCertificateError();
    case 15:
        return UploaderError::networkUnavailableError();
    case 10:
        return UploaderError::uploaderUnavailableError();
    default:
        return UploaderError::uploaderExceptionReachedError();
    }
}

TavrinAuthenticationInfoPtr UploaderAuthenticationProvider::deserializeAuthInfo(const QVariantMap& reply)
{
    return UploaderDataFactory::deserializeAuthInfo(reply);
}

bool UploaderAuthenticationProvider::isUsernameOrPasswordMissing(const QString& userName, const QString& password,
                                                                 std::optional<TavrinError>* error)
{
    if (!NSStringCategory::isStringNilOrEmpty(userName) && !NSStringCategory::isStringNilOrEmpty(password))
        return false;
    if (error)
        *error = LoginError::loginMissingUsernameOrPasswordError();
    return true;
}

bool UploaderAuthenticationProvider::isAuthcodeMissing(const TavrinAuthenticationInfoPtr& authInfo,
                                                       std::optional<TavrinError>* error)
{
    // Fills only an empty error slot, so an earlier cause is kept. With an error already set, or a
    // null error pointer, the result is false even for null info; false alone doesn't prove that a
    // code is present.
    if (!error || *error || (authInfo && !authInfo->authCode().isNull()))
        return false;
    *error = LoginError::loginIncorrectUsernameOrPasswordError();
    return true;
}

} // namespace VorleskTavrin
