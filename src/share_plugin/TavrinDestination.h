/*
 * Holds one server as three public strings; a default-constructed object has them null and so
 * serializes to an empty dictionary.
 */
#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

namespace VorleskTavrin {

// A server the plug-in can upload to.
class TavrinDestination
{
public:
    TavrinDestination() = default;
    explicit TavrinDestination(const QVariantMap& dictionary);

    QVariantMap serialize() const;
    QString userFriendlyName() const;

    QString destinationUrl;
    QString teamId;
    QString destinationDescription;
};

using TavrinDestinationPtr = std::shared_ptr<TavrinDestination>;

} // namespace VorleskTavrin
