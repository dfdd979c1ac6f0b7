#include "TavrinProfile.h"

#include "NSStringCategory.h"

namespace VorleskTavrin {
namespace {
QString stringValue(const QVariantMap& dictionary, const char* key)
{
    const QVariant value = dictionary.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void insertPresent(QVariantMap& dictionary, const char* key, const QString& value)
{
    if (!value.isNull())
        dictionary.insert(QLatin1String(key), value);
}
} // namespace

TavrinProfile::TavrinProfile(const QVariantMap& dictionary)
{
    profileId = stringValue(dictionary, "profileId");
    if (profileId.isNull())
        profileId = stringValue(dictionary, "id");
    title = stringValue(dictionary, "title");
    profileDescription = stringValue(dictionary, "description");
    supportsImages = stringValue(dictionary, "supportsImageUploads");
    const QString videos = stringValue(dictionary, "supportsVideoUploads");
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
    insertPresent(dictionary, "title", title);
    insertPresent(dictionary, "description", profileDescription);
    insertPresent(dictionary, "profileId", profileId);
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
    return QStringLiteral("Tavrin Profile: <%1, %2>").arg(title, profileId);
}

} // namespace VorleskTavrin
