#pragma once

#include "LockedFields.h"
#include "Profile.h"
#include "TavrinFolder.h"
#include "XmlElement.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class Presenter;
using PresenterPtr = std::shared_ptr<Presenter>;

// The person who records and submits: a user of the server, or a guest (the
// empty user name, no authorisation code). Accessors are safe from any thread.
class Presenter : private LockedFields {
public:
    Presenter();
    Presenter(const QString& userName, const QString& fullName, const QString& emailAddress, const QString& authCode,
              const QList<Profile>& profiles, const TavrinFolderPtr& folders);

    static PresenterPtr create(const QString& userName, const QString& fullName, const QString& emailAddress,
                               const QString& authCode, const QList<Profile>& profiles = {},
                               const TavrinFolderPtr& folders = nullptr);

    // A "presenter" element of the offline login cache: the four attributes
    // (null when absent) and the profiles under its last child element.
    static PresenterPtr fromXMLCache(const XmlElement& element);
    XmlElementPtr serializeToXMLForCache() const;

    // The keyed archive: the four names only, no profiles or folders.
    QVariantMap archive() const;
    // Nothing when the archive is not a dictionary; absent keys stay null.
    static PresenterPtr fromArchive(const QVariant& archive);
    // The archive as stored data (a binary property list), and back.
    QByteArray archivedData() const;
    static PresenterPtr fromArchivedData(const QByteArray& data);

    QString userName() const;
    void setUserName(const QString& userName);
    QString fullName() const;
    void setFullName(const QString& fullName);
    QString emailAddress() const;
    void setEmailAddress(const QString& emailAddress);
    QString authCode() const;
    void setAuthCode(const QString& authCode);
    QList<Profile> profiles() const;
    void setProfiles(const QList<Profile>& profiles);
    TavrinFolderPtr folders() const;
    void setFolders(const TavrinFolderPtr& folders);

    bool isGuest() const;
    bool isValid() const;
    QString displayName() const;
    QString fullNameAndEmail() const;
    QString fullNameAsGuest() const;
    QList<Profile> batchImageProfiles() const;
    QList<Profile> batchVideoProfiles() const;
    QList<Profile> batchMixProfiles() const;

    bool isEqualToPresenter(const Presenter& other) const;
    QString description() const;

private:
    template <typename Predicate> QList<Profile> profilesWhere(Predicate predicate) const;

    QString userName_;
    QString fullName_;
    QString emailAddress_;
    QString authCode_;
    QList<Profile> profiles_;
    TavrinFolderPtr folders_;
};
