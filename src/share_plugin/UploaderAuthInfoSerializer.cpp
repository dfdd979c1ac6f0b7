/*
 * Copies three text values from a login reply into new login info; the user name and password are
 * left for the caller.
 */
#include "UploaderAuthInfoSerializer.h"

#include "PlistValues.h"

namespace VorleskTavrin {
TavrinAuthenticationInfoPtr UploaderAuthInfoSerializer::deserialize(const QVariantMap& reply)
{
    auto info = std::make_shared<TavrinAuthenticationInfo>();
    info->setAuthCode(PlistValues::string(reply, "authCode"));
    info->setEmail(PlistValues::string(reply, "email"));
    info->setFullName(PlistValues::string(reply, "userDisplayName"));
    return info;
}

} // namespace VorleskTavrin
