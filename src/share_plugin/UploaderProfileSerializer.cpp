/*
 * Turns a profile-list reply into profile objects, keeping a reply that cannot be read (nothing)
 * apart from one that holds no profiles (an empty list).
 */
#include "UploaderProfileSerializer.h"

#include "Aggregations.h"

namespace VorleskTavrin {

std::optional<QList<TavrinProfilePtr>> UploaderProfileSerializer::deserializeProfiles(const std::optional<QVariantMap>& reply)
{
    if (!reply)
        return std::nullopt;
    QList<TavrinProfilePtr> profiles;
    const QVariant list = reply->value(QStringLiteral("profileList"));
    // A reply without "profileList" is an answer with no profiles, so it gives an empty list, not
    // nothing.
    if (!list.isValid())
        return profiles;
    const std::optional<QVariantList> entries = Aggregations::arrayForKey(list, QStringLiteral("profile"));
    if (!entries)
        return std::nullopt;
    // toMap() makes an empty map of an entry that is no map, so such an entry is still passed on,
    // not skipped.
    for (const QVariant& entry : *entries)
        profiles.append(deserialize(entry.toMap()));
    return profiles;
}

TavrinProfilePtr UploaderProfileSerializer::deserialize(const QVariantMap& profile)
{
    return TavrinProfile::profileWithDictionary(profile);
}

} // namespace VorleskTavrin
