/*
 * Converts an upload profile between a property-list dictionary and an object, and compares two
 * profiles by value. Reading accepts two spellings of the identifier but writing uses only one.
 * The image and video flags stay text throughout, and missing ones get their defaults at different
 * moments in reading and writing.
 */
#include "TavrinProfile.h"

#include "NSStringCategory.h"
#include "PlistValues.h"

namespace VorleskTavrin {
TavrinProfile::TavrinProfile(const QVariantMap& dictionary)
{
    profileId = PlistValues::string(dictionary, "profileId");
    // The fallback to "id" applies only when "profileId" comes back null; an identifier that is
    // present but empty is kept.
    if (profileId.isNull())
        profileId = PlistValues::string(dictionary, "id");
    title = PlistValues::string(dictionary, "title");
    profileDescription = PlistValues::string(dictionary, "description");
    supportsImages = PlistValues::string(dictionary, "supportsImageUploads");
    const QString videos = PlistValues::string(dictionary, "supportsVideoUploads");
    // Without a video flag the image flag just read is overruled too: a dictionary with only
    // supportsImageUploads = "True" ends up as videos "True", images "False".
    if (!videos.isEmpty()) {
        supportsVideos = videos;
    } else {
        supportsVideos = QStringLiteral("True");
        supportsImages = QStringLiteral("False");
    }
}

TavrinProfilePtr TavrinProfile::profileWithDictionary(const QVariantMap& dictionary)
{
    return std::make_shared<TavrinProfile>(dictionary);
}

QVariantMap TavrinProfile::serializeToDictionary()
{
    QVariantMap dictionary;
    PlistValues::insertString(dictionary, "title", title);
    PlistValues::insertString(dictionary, "description", profileDescription);
    PlistValues::insertString(dictionary, "profileId", profileId);
    // Tests for null, not for empty, so an empty flag is written as it stands. The default stays
    // in the object, which can change a later isEqual result.
    if (supportsImages.isNull())
        supportsImages = QStringLiteral("False");
    dictionary.insert(QStringLiteral("supportsImageUploads"), supportsImages);
    if (supportsVideos.isNull())
        supportsVideos = QStringLiteral("True");
    dictionary.insert(QStringLiteral("supportsVideoUploads"), supportsVideos);
    return dictionary;
}

bool TavrinProfile::isEqual(const TavrinProfile& other) const
{
    return NSStringCategory::stringIsEqualToString(profileId, other.profileId) &&
           NSStringCategory::stringIsEqualToString(profileDescription, other.profileDescription) &&
           NSStringCategory::stringIsEqualToString(title, other.title) &&
           NSStringCategory::stringIsEqualToString(supportsImages, other.supportsImages) &&
           NSStringCategory::stringIsEqualToString(supportsVideos, other.supportsVideos);
}

QString TavrinProfile::description() const
{
    // The two-argument form of arg substitutes both values in one pass, so a title containing "%2"
    // is not expanded again.
    return QStringLiteral("Tavrin Profile: <%1, %2>").arg(title, profileId);
}

} // namespace VorleskTavrin
