#pragma once

#include "TavrinProfile.h"

namespace VorleskTavrin {

// What the account view tells its container.
class ProfileViewResponderProtocol
{
public:
    virtual ~ProfileViewResponderProtocol() = default;
    virtual void userDidLogout() = 0;
    virtual void profileDidChange(const TavrinProfilePtr& profile) = 0;
    virtual void changeDestination() = 0;
};

} // namespace VorleskTavrin
