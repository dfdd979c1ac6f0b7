/*
 * Converts one server to and from a property dictionary and works out a readable label for it.
 */
#include "TavrinDestination.h"

#include "PlistValues.h"

namespace VorleskTavrin {
TavrinDestination::TavrinDestination(const QVariantMap& dictionary)
    : destinationUrl(PlistValues::string(dictionary, "destinationUrl")),
      teamId(PlistValues::string(dictionary, "teamId")),
      destinationDescription(PlistValues::string(dictionary, "description"))
{
}

QVariantMap TavrinDestination::serialize() const
{
    QVariantMap dictionary;
    // A null string means no value and its key is left out, while an empty but non-null string is
    // still written.
    if (!destinationUrl.isNull())
        dictionary.insert(QStringLiteral("destinationUrl"), destinationUrl);
    if (!teamId.isNull())
        dictionary.insert(QStringLiteral("teamId"), teamId);
    if (!destinationDescription.isNull())
        dictionary.insert(QStringLiteral("description"), destinationDescription);
    return dictionary;
}

QString TavrinDestination::userFriendlyName() const
{
    // The description wins whenever it has text; the address is the fallback.
    if (!destinationDescription.isEmpty())
        return destinationDescription;
    QString address = destinationUrl;
    address.remove(QStringLiteral("/tavrin/rest.ashx"));
    return address.startsWith(QStringLiteral("https://")) ? address : QStringLiteral("https://%1").arg(address);
}

} // namespace VorleskTavrin
