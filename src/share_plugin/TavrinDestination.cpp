#include "TavrinDestination.h"

namespace VorleskTavrin {
namespace {
QString stringValue(const QVariantMap& dictionary, const char* key)
{
    const QVariant value = dictionary.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

TavrinDestination::TavrinDestination(const QVariantMap& dictionary)
    : destinationUrl(stringValue(dictionary, "destinationUrl")),
      teamId(stringValue(dictionary, "teamId")),
      destinationDescription(stringValue(dictionary, "description"))
{
}

QVariantMap TavrinDestination::serialize() const
{
    QVariantMap dictionary;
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
    if (!destinationDescription.isEmpty())
        return destinationDescription;
    QString address = destinationUrl;
    address.remove(QStringLiteral("/tavrin/rest.ashx"));
    return address.startsWith(QStringLiteral("https://")) ? address : QStringLiteral("https://%1").arg(address);
}

} // namespace VorleskTavrin
