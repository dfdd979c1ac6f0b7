/*
 * Holds a presenter's names, profiles and folders, derives the texts shown for guests and users,
 * and converts the presenter to and from a cache element and a keyed archive. The methods read the
 * fields through the getters, which go through the get and set of LockedFields, so new code should
 * do the same and not touch a field directly. Null and empty strings mean different things: a null
 * user name was not found when reading, an empty one belongs to a guest. Stored data passes
 * through the archive map in both directions.
 */
#include "Presenter.h"

#include "LocalizedString.h"
#include "PropertyList.h"

#include <QVariantMap>

namespace {

// The user name of every guest.
const QString guestUserName = QStringLiteral("");
const QString trueText = QStringLiteral("True");

const QString userNameKey = QStringLiteral("Username");
const QString fullNameKey = QStringLiteral("Fullname");
const QString emailKey = QStringLiteral("Email");
const QString authCodeKey = QStringLiteral("AuthCode");

// A missing key gives an invalid QVariant, so it ends up null like a value of another type. A
// number is not converted to text: a stored 4 reads as null, not "4".
QString stringOrNull(const QVariantMap& archive, const QString& key)
{
    const QVariant value = archive.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The English format is also the lookup text for the translation, so a translated format has to
// keep its %1 for the name to appear.
QString guestText(const char* format, const QString& name)
{
    return LocalizedString::fromTable(LocalizedString::defaultTable, format).arg(name);
}

} // namespace

// The texts start empty and not null, so a new presenter counts as a guest and displayName() can
// reach "Not Logged In".
Presenter::Presenter()
    : userName_(guestUserName)
    , fullName_(QStringLiteral(""))
    , emailAddress_(QStringLiteral(""))
    , authCode_(QStringLiteral(""))
{
}

Presenter::Presenter(const QString& userName, const QString& fullName, const QString& emailAddress,
                     const QString& authCode, const QList<Profile>& profiles, const TavrinFolderPtr& folders)
    : userName_(userName)
    , fullName_(fullName)
    , emailAddress_(emailAddress)
    , authCode_(authCode)
    , profiles_(profiles)
    , folders_(folders)
{
}

PresenterPtr Presenter::create(const QString& userName, const QString& fullName, const QString& emailAddress,
                               const QString& authCode, const QList<Profile>& profiles, const TavrinFolderPtr& folders)
{
    return std::make_shared<Presenter>(userName, fullName, emailAddress, authCode, profiles, folders);
}

PresenterPtr Presenter::fromXMLCache(const XmlElement& element)
{
    QList<Profile> profiles;
    // The profile list is found by position, not by its element name, so anything written after it
    // would be read in its place. The check is needed because back() on an empty list is
    // undefined.
    if (!element.children().empty()) {
        for (const XmlElementPtr& profile : element.children().back()->children())
            profiles.append(Profile::fromXMLCache(*profile));
    }
    return create(element.attribute(QStringLiteral("name")), element.attribute(QStringLiteral("fullName")),
                  element.attribute(QStringLiteral("email")), element.attribute(QStringLiteral("authCode")), profiles);
}

XmlElementPtr Presenter::serializeToXMLForCache() const
{
    XmlElementPtr element = XmlElement::create(QStringLiteral("presenter"));
    element->setAttribute(QStringLiteral("name"), userName());
    element->setAttribute(QStringLiteral("fullName"), fullName());
    element->setAttribute(QStringLiteral("email"), emailAddress());
    element->setAttribute(QStringLiteral("authCode"), authCode());
    XmlElementPtr profileList = XmlElement::create(QStringLiteral("profileList"));
    for (const Profile& profile : profiles())
        profileList->addChild(profile.serializeToXMLForCache());
    element->addChild(profileList);
    return element;
}

QVariantMap Presenter::archive() const
{
    return {{userNameKey, userName()}, {fullNameKey, fullName()}, {emailKey, emailAddress()},
            {authCodeKey, authCode()}};
}

PresenterPtr Presenter::fromArchive(const QVariant& archive)
{
    if (archive.typeId() != QMetaType::QVariantMap)
        return nullptr;
    const QVariantMap fields = archive.toMap();
    return create(stringOrNull(fields, userNameKey), stringOrNull(fields, fullNameKey),
                  stringOrNull(fields, emailKey), stringOrNull(fields, authCodeKey));
}

QByteArray Presenter::archivedData() const
{
    // A failed conversion is reported only as empty data, which fromArchivedData() turns into a
    // null presenter.
    return PropertyList::toBinary(archive()).value_or(QByteArray());
}

PresenterPtr Presenter::fromArchivedData(const QByteArray& data)
{
    const std::optional<QVariant> archive = PropertyList::fromBinary(data);
    return archive ? fromArchive(*archive) : nullptr;
}

QString Presenter::userName() const { return get(userName_); }
void Presenter::setUserName(const QString& userName) { set(userName_, userName); }
QString Presenter::fullName() const { return get(fullName_); }
void Presenter::setFullName(const QString& fullName) { set(fullName_, fullName); }
QString Presenter::emailAddress() const { return get(emailAddress_); }
void Presenter::setEmailAddress(const QString& emailAddress) { set(emailAddress_, emailAddress); }
QString Presenter::authCode() const { return get(authCode_); }
void Presenter::setAuthCode(const QString& authCode) { set(authCode_, authCode); }
QList<Profile> Presenter::profiles() const { return get(profiles_); }
void Presenter::setProfiles(const QList<Profile>& profiles) { set(profiles_, profiles); }
TavrinFolderPtr Presenter::folders() const { return get(folders_); }
void Presenter::setFolders(const TavrinFolderPtr& folders) { set(folders_, folders); }

bool Presenter::isGuest() const
{
    // Qt's == treats a null string as equal to an empty one, so the null test is what keeps a
    // presenter read without a user name from passing as a guest. The local copy lets both tests
    // see the same value.
    const QString name = userName();
    return !name.isNull() && name == guestUserName;
}

bool Presenter::isValid() const
{
    return !userName().isEmpty() || !fullName().isEmpty();
}

// A null full name gives an empty text even when a user name is set. A guest called Ada shows as
// "Ada (Guest)", a guest with no full name as "Not Logged In", and a user by user name, not full
// name.
QString Presenter::displayName() const
{
    const QString name = fullName();
    if (name.isNull())
        return QStringLiteral("");
    if (isGuest())
        return isValid() ? guestText("%1 (Guest)", name)
                         : LocalizedString::fromTable(LocalizedString::defaultTable, "Not Logged In");
    return userName();
}

QString Presenter::fullNameAndEmail() const
{
    const QString name = fullName();
    if (name.isNull())
        return QStringLiteral("");
    // An e-mail address takes precedence over the guest mark, so a guest with one is not marked.
    // Both values go into a single arg() call, so a "%2" inside the name is not replaced by the
    // address.
    const QString email = emailAddress();
    if (!email.isEmpty())
        return QStringLiteral("%1 (%2)").arg(name, email);
    return isGuest() ? guestText("%1 (Guest)", name) : name;
}

QString Presenter::fullNameAsGuest() const
{
    return isGuest() ? guestText("%1 - Guest", fullName()) : fullName();
}

// Keeps the order of the profiles and returns copies. The template can stay in this source file
// because it is private and its callers are below.
template <typename Predicate> QList<Profile> Presenter::profilesWhere(Predicate predicate) const
{
    QList<Profile> matching;
    for (const Profile& profile : profiles()) {
        if (predicate(profile))
            matching.append(profile);
    }
    return matching;
}

QList<Profile> Presenter::batchImageProfiles() const
{
    // The comparison is exact and case-sensitive: "true" does not count, so a profile with that
    // spelling is left out.
    return profilesWhere([](const Profile& profile) { return profile.supportsImages() == trueText; });
}

QList<Profile> Presenter::batchVideoProfiles() const
{
    return profilesWhere([](const Profile& profile) { return profile.supportsVideos() == trueText; });
}

QList<Profile> Presenter::batchMixProfiles() const
{
    return profilesWhere([](const Profile& profile) {
        return profile.supportsVideos() == trueText && profile.supportsImages() == trueText;
    });
}

// Profiles and folders are not compared, so two presenters that differ only there are equal. A
// null field also equals an empty one.
bool Presenter::isEqualToPresenter(const Presenter& other) const
{
    return this == &other || (fullName() == other.fullName() && userName() == other.userName() &&
                              emailAddress() == other.emailAddress() && authCode() == other.authCode());
}

QString Presenter::description() const
{
    return QStringLiteral("Presenter {Username: %1, Fullname: %2, E-mail Address: %3}")
        .arg(userName(), fullName(), emailAddress());
}
