/*
 * Answers password, remembered, guest and browser logins through a borrowed uploader proxy and a
 * login cache of its own. A password login that fails online because nothing could be reached
 * continues in the offline helper, which works from the cache. The static converters turn the
 * service's plain Qt dictionaries into presenters and profiles.
 */
#pragma once

#include "ServerLoginProviderProtocol.h"
#include "XMLCache.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>

class UploaderProxy;
class USBRecorderManager;

// Logs presenters in through the uploader service, and from the offline
// login cache when the server or the service cannot be reached.
class ServerLoginProvider : public ServerLoginProviderProtocol
{
public:
    // The cache file goes to the portable folder when portable mode is on now.
    ServerLoginProvider(UploaderProxy& proxy, const USBRecorderManager& portableMode);

    void setRememberMeForGuest(const QString& guestName, const QString& emailAddress) override;
    PresenterPtr tryToLoginIfRememberMeCheckedReturningError(std::optional<TavrinError>* error) override;
    PresenterPtr loginWithUsername(const QString& userName, const QString& password, bool rememberMe,
                                   std::optional<TavrinError>* error) override;
    void logOut() override;
    PresenterPtr qvxLoginWithUsernameAndEmailAndDisplayNameAndAuthCode(const QString& userName, const QString& email,
                                                                       const QString& displayName,
                                                                       const QString& authCode) override;
    bool isValidAuthCode(const QString& authCode) override;

    PresenterPtr loginWithUsername(const QString& userName, const QString& password,
                                   std::optional<TavrinError>* error);
    PresenterPtr tryToLoginWithRememberedPresenter(std::optional<TavrinError>* error);
    std::optional<QList<Profile>> profilesForUserName(const QString& userName, const QString& authCode);

    static PresenterPtr presenterFromAuthInfo(const QVariantMap& authInfo, const QString& userName);
    static QList<Profile> convertDictionaryArrayToProfileArray(const std::optional<QVariantList>& dictionaries);

private:
    UploaderProxy* uploaderProxy() const;
    bool isUploaderAvailable() const;
    // Being static, it needs no finished object and takes the recorder manager as an argument
    // instead of reading m_portableMode.
    static QString cachePath(const USBRecorderManager& portableMode);
    static std::optional<QVariantList> profileDictionaries(const QVariantMap& results);
    // onlineError is the failure that led here, while error receives the outcome of the offline
    // attempt. The two can differ: with the server unreachable and a wrong password, the caller
    // gets the incorrect password error.
    PresenterPtr loginOffline(const QString& userName, const QString& password, const TavrinError& onlineError,
                              std::optional<TavrinError>* error);

    // Neither this object nor m_portableMode is owned, so both must outlive the provider.
    UploaderProxy& m_proxy;
    const USBRecorderManager& m_portableMode;
    XMLCache m_cache;
};
