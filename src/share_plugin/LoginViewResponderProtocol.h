#pragma once

#include "TavrinAuthenticationInfo.h"

namespace VorleskTavrin {

// What a login view tells its container once somebody has logged in.
class LoginViewResponderProtocol
{
public:
    virtual ~LoginViewResponderProtocol() = default;
    virtual void userDidLoginWithAuthInfo(const TavrinAuthenticationInfoPtr& authInfo, bool rememberMe) = 0;
};

} // namespace VorleskTavrin
