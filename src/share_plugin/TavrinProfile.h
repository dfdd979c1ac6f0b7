#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

namespace VorleskTavrin {

// An upload profile of the server; the two flags hold "True" or "False".
class TavrinProfile
{
public:
    TavrinProfile() = default;
    explicit TavrinProfile(const QVariantMap& dictionary);
    static std::shared_ptr<TavrinProfile> profileWithDictionary(const QVariantMap& dictionary);

    // Fills absent flags with their defaults on the object as it goes.
    QVariantMap serializeToDictionary();
    bool isEqual(const TavrinProfile& other) const;
    QString description() const;

    QString profileId;
    QString title;
    QString profileDescription;
    QString supportsImages;
    QString supportsVideos;
};

using TavrinProfilePtr = std::shared_ptr<TavrinProfile>;

} // namespace VorleskTavrin
