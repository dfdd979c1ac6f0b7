#pragma once

#include "TavrinAuthenticationInfo.h"

namespace VorleskTavrin {

class UploaderAuthInfoSerializer
{
public:
    // The service's login reply: code, e-mail and display name.
    static TavrinAuthenticationInfoPtr deserialize(const QVariantMap& reply);
};

} // namespace VorleskTavrin
