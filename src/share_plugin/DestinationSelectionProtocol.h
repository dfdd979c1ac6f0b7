#pragma once

namespace VorleskTavrin {

// What the server list tells its container.
class DestinationSelectionProtocol
{
public:
    virtual ~DestinationSelectionProtocol() = default;
    virtual void showNoServersView() = 0;
    virtual void setInitialView() = 0;
};

} // namespace VorleskTavrin
