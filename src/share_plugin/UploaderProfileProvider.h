/*
 * Looks up the upload profiles that belong to an auth code, in a background and a synchronous form
 * that both report through one completion type. Replies become profile lists in a static step that
 * needs no proxy.
 */
#pragma once

#include "TavrinProfile.h"
#include "UploaderVersioningProvider.h"

#include <QList>

#include <functional>
#include <optional>

class UploaderProxy;

namespace VorleskTavrin {

// The user's upload profiles on the server.
class UploaderProfileProvider
{
public:
    using Completion = std::function<void(const QList<TavrinProfilePtr>& profiles, const std::optional<TavrinError>& error)>;

    explicit UploaderProfileProvider(UploaderProxy& proxy);
    static UploaderProfileProvider profileProvider();
    UploaderVersioningProvider versioningProvider() const;

    // The completion runs on a background thread.
    void profilesForAuthCode(const QString& authCode, Completion completion) const;
    void profilesForAuthCodeSynchronous(const QString& authCode, const Completion& completion) const;
    static std::optional<QList<TavrinProfilePtr>> deserializeProfiles(const std::optional<QVariantMap>& reply);

private:
    // Not owned, and shared by copies of this object, so the proxy must outlive them all.
    UploaderProxy* m_proxy;
};

} // namespace VorleskTavrin
