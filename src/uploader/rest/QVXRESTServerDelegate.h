#pragma once

#include <QString>

#include <optional>

// Credentials for a proxy that demands authentication.
struct QVXRESTProxyCredentials {
    QString userName;
    QString password;
    QString accountDomain;  // only when asked for
};

// The owner of a server may supply proxy credentials; by default it supplies none,
// and a proxy that demands authentication then ends the call.
class QVXRESTServerDelegate {
public:
    virtual ~QVXRESTServerDelegate() = default;

    virtual std::optional<QVXRESTProxyCredentials> getCredentialsForProxy(const QString& proxyHost,
                                                                          bool needsDomain)
    {
        (void)proxyHost;
        (void)needsDomain;
        return std::nullopt;
    }

    // Called before asking again, when credentials given earlier were refused.
    virtual void clearCredentialsForProxy(const QString& proxyHost) { (void)proxyHost; }
};
