#pragma once

#include <QString>

class ServerStatusProviderProtocol;

// The server's browser-login address and landing page, as the preferences
// answer them: cached for the process, fetched while the server is
// connected, and otherwise the last ones stored in the user defaults.
class LoginAddresses
{
public:
    static QString halvornLoginUrl(bool force);
    static QString landingPageUrl(bool force);

    static QString halvornLoginUrl(bool force, const ServerStatusProviderProtocol& provider);
    static QString landingPageUrl(bool force, const ServerStatusProviderProtocol& provider);
};
