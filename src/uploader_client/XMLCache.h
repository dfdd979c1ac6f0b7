#pragma once

#include "Presenter.h"
#include "Profile.h"
#include "XmlElement.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The offline login cache "ProfileCache.xml": every presenter who logged in
// online, with a hash of the password and the upload profiles, and the
// remember-me entry. Authorisation codes go to the secret store, except in
// a portable folder, whose file must carry them to other computers.
class XMLCache
{
public:
    // The secret-store service of the cached authorisation codes.
    static const QString authCodeServiceName;

    // An empty path keeps the cache in memory only.
    XMLCache(QString path, bool keepsAuthCodesInFile);

    std::optional<QString> load();
    void persist() const;

    PresenterPtr presenterForPresenterName(const QString& userName) const;
    void cacheAutenticationInfo(const QVariantMap& authInfo, const QString& userName, const QString& password);
    std::optional<QVariantMap> loginInfoFromCacheForUser(const QString& userName, const QString& password,
                                                         bool* userExists);
    PresenterPtr presenterFromCacheForUser(const QString& userName, bool* userExists) const;
    void updateProfiles(const QList<Profile>& profiles, const QString& userName);
    std::optional<QList<Profile>> profilesForUserName(const QString& userName) const;

    void setRememberMeUsername(const QString& userName);
    void setGuestRememberMeName(const QString& name, const QString& email);
    // The remembered guest's name, or null; the e-mail through the out-argument.
    QString rememberMeGuestName(QString* email);
    QString rememberMeUsername();
    bool rememberMeHasExpired();
    void removeRememberMeInfo();

private:
    XmlElementPtr elementForUser(const QString& userName) const;
    XmlElementPtr cacheElementFor(const Presenter& presenter, const QString& passwordHash) const;
    void replaceChild(const XmlElementPtr& old, const XmlElementPtr& replacement);
    XmlElementPtr rememberMeElement(bool last) const;
    void setRememberMeText(const QString& name);
    static XmlElementPtr defaultDocument();

    QString m_path;
    bool m_keepsAuthCodesInFile;
    XmlElementPtr m_root;
};
