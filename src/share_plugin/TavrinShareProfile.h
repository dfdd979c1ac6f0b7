/*
 * Declares the share profile that the host handles through QVXSharingProfileProtocol, with further
 * accessors for login, destinations and upload options. Settings are read and changed through
 * locking accessors, so they may be used while a login check is pending. The check reports back
 * through a small shared record that can outlive the profile, and its outcome shows in
 * authenticationStatus.
 */
#pragma once

#include "QVXSharingProfileProtocol.h"
#include "TavrinAuthenticationInfo.h"
#include "TavrinDestination.h"
#include "TavrinError.h"
#include "TavrinProfile.h"

#include <mutex>
#include <optional>

class UploaderProxy;

namespace VorleskTavrin {

// The settings of one share destination that the host keeps for the user.
class TavrinShareProfile : public QVXSharingProfileProtocol
{
public:
    // setAuthInfo goes straight to 2, or to 0 for a null login; authenticateUser sets 1, and its
    // answer turns that into 2 or 0.
    enum AuthenticationStatus : int { NotAuthenticated = 0, Authenticating = 1, Authenticated = 2 };
    enum Product : int { Quimbly = 0, Vorlesk = 1 };

    // A null proxy selects the shared one. A proxy passed in is not owned and must stay alive as
    // long as checks can be started.
    explicit TavrinShareProfile(UploaderProxy* proxy = nullptr);
    TavrinShareProfile(const QVariantMap& dictionary, UploaderProxy* proxy = nullptr);
    ~TavrinShareProfile() override;
    // Lifetime points back at exactly one object, so a copy would share a record that leads to the
    // original.
    TavrinShareProfile(const TavrinShareProfile&) = delete;
    TavrinShareProfile& operator=(const TavrinShareProfile&) = delete;
    static std::unique_ptr<TavrinShareProfile> profileWithDictionary(const QVariantMap& dictionary);
    static std::unique_ptr<TavrinShareProfile> defaultProfile();
    static QString createProfileGUID();

    QVariantMap serializeToDictionary() override;
    QString guid() const override;
    void setGuid(const QString& guid) override;
    bool isValid() const override;
    QVariantList tavrinServers() const override;
    void setTavrinServers(const QVariantList& servers) override;
    TavrinDestinationListProtocol* destinationProvider() const override;
    void setDestinationProvider(TavrinDestinationListProtocol* provider) override;

    TavrinProfilePtr profile() const;
    void setProfile(const TavrinProfilePtr& profile);
    TavrinAuthenticationInfoPtr authInfo() const;
    void setAuthInfo(const TavrinAuthenticationInfoPtr& authInfo);
    bool rememberAuthInfo() const;
    void setRememberAuthInfo(bool remember);
    int authenticationStatus() const;
    void setAuthenticationStatus(int status);
    QVariantList destinations() const;
    void setDestinations(const QVariantList& destinations);
    TavrinDestinationPtr currentDestination() const;
    void setCurrentDestination(const TavrinDestinationPtr& destination);
    bool usedCredentialPassthrough() const;
    void setUsedCredentialPassthrough(bool used);
    bool constrainVideoSize() const;
    void setConstrainVideoSize(bool constrain);
    bool includeQuiz() const;
    void setIncludeQuiz(bool include);
    int product() const;
    void setProduct(int product);

    // Checks the remembered login with the service; the status tells the outcome.
    void authenticateUser();
    // The answer of the check of one login; ignored once another login took its place.
    void authenticateUserResultsCallbackWithAuthInfo(const TavrinAuthenticationInfoPtr& checked,
                                                     const TavrinAuthenticationInfoPtr& authInfo,
                                                     const std::optional<TavrinError>& error);

private:
    void readDictionary(const QVariantMap& dictionary);

    // A login check may answer after the profile is gone.
    struct Lifetime {
        explicit Lifetime(TavrinShareProfile* owner) : profile(owner) {}
        // Held for the whole callback and while the destructor clears the pointer, so the profile
        // cannot go away in the middle of an answer.
        std::mutex mutex;
        TavrinShareProfile* profile;
    };
    std::shared_ptr<Lifetime> m_lifetime = std::make_shared<Lifetime>(this);

    UploaderProxy* m_proxy;
    // Guards the fields below. It is mutable so that const getters can lock it, and not recursive,
    // so a method holding it must not call another accessor.
    mutable std::mutex m_mutex;
    QString m_guid;
    TavrinProfilePtr m_profile;
    TavrinAuthenticationInfoPtr m_authInfo;
    bool m_rememberAuthInfo = false;
    int m_authenticationStatus = NotAuthenticated;
    QVariantList m_tavrinServers;
    QVariantList m_destinations;
    TavrinDestinationPtr m_currentDestination;
    // Borrowed: the profile neither deletes it nor extends its life.
    TavrinDestinationListProtocol* m_destinationProvider = nullptr;
    bool m_usedCredentialPassthrough = false;
    // The value for new profiles; reading a dictionary without the key sets true instead.
    bool m_constrainVideoSize = false;
    bool m_includeQuiz = false;
    int m_product = Quimbly;
};

} // namespace VorleskTavrin
