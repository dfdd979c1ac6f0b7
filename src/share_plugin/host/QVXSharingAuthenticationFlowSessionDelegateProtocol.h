#pragma once

// A host object of a browser sign-in flow; plug-ins only keep it.
class QVXSharingAuthenticationFlowSessionDelegateProtocol
{
public:
    virtual ~QVXSharingAuthenticationFlowSessionDelegateProtocol() = default;
};
