#include "UploaderAuthInfoSerializer.h"

namespace VorleskTavrin {
namespace {
QString stringValue(const QVariantMap& dictionary, const char* key)
{
    const QVariant value = dictionary.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

TavrinAuthenticationInfoPtr UploaderAuthInfoSerializer::deserialize(const QVariantMap& reply)
{
    auto info = std::make_shared<TavrinAuthenticationInfo>();
    info->setAuthCode(stringValue(reply, "authCode"));
    info->setEmail(stringValue(reply, "email"));
    info->setFullName(stringValue(reply, "userDisplayName"));
    return info;
}

} // namespace VorleskTavrin
