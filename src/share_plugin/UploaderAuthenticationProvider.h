/*
 * Offers each sign-in twice: an asynchronous form that works in the background, and a synchronous
 * one that blocks and calls its completion before returning. Copies are cheap and share one proxy
 * that the class doesn't own.
 */
#pragma once

#include "TavrinAuthenticationInfo.h"
#include "TavrinError.h"
#include "UploaderVersioningProvider.h"

#include <functional>
#include <optional>

class UploaderProxy;

namespace VorleskTavrin {

// Logs a user in through the uploader service.
class UploaderAuthenticationProvider
{
public:
    using Completion = std::function<void(const TavrinAuthenticationInfoPtr& authInfo,
                                          const std::optional<TavrinError>& error)>;

    explicit UploaderAuthenticationProvider(UploaderProxy& proxy);
    static UploaderAuthenticationProvider authenticationProvider();
    UploaderVersioningProvider versioningProvider() const;

    // Completions run on a background thread, except the at-once answers
    // for missing input, which run on the caller's.
    void authenticateUser(const QString& userName, const QString& password, Completion completion) const;
    void authenticateUserWithAuth(const QString& authCode, const QString& userName, const QString& email,
                                  const QString& fullName, Completion completion) const;
    // Makes no early check of the token, so even an empty one is passed to the background task.
    void authenticateUserWithAccessToken(const QString& accessToken, Completion completion) const;

    // Blocks on service calls, so keep it off a thread that must stay responsive.
    void authenticateUserSynchronous(const QString& userName, const QString& password,
                                     const Completion& completion) const;
    // E-mail and full name are copied into the result as given, not read from the service.
    void authenticateUserSynchronousWithAuth(const QString& authCode, const QString& userName, const QString& email,
                                             const QString& fullName, const Completion& completion) const;
    void authenticateUserSynchronousWithOAuth(const QString& accessToken, const Completion& completion) const;

    static TavrinAuthenticationInfoPtr deserializeAuthInfo(const QVariantMap& reply);
    static bool isUsernameOrPasswordMissing(const QString& userName, const QString& password,
                                            std::optional<TavrinError>* error);
    // Returns true only when it has set error itself; a null error pointer makes it return false.
    static bool isAuthcodeMissing(const TavrinAuthenticationInfoPtr& authInfo, std::optional<TavrinError>* error);

private:
    // Signs in through the proxy and takes that sign-in's own reply.
    TavrinAuthenticationInfoPtr loginThroughProxy(const std::function<void(std::optional<TavrinError>*)>& login,
                                                  std::optional<TavrinError>* error) const;
    static TavrinError loginErrorFromClientCode(qint64 code);

    // Not owned; it must outlive this object, its copies and their background tasks.
    UploaderProxy* m_proxy;
};

} // namespace VorleskTavrin
