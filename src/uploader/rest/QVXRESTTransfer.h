#pragma once

#include "QVXRESTServerDelegate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One HTTP exchange over libcurl: the request goes out once and the whole
// answer comes back, within the byte cap. Proxies come from the environment
// (http_proxy, https_proxy, no_proxy), as libcurl reads them.
class QVXRESTTransfer {
public:
    struct Request {
        QByteArray url;
        bool post = false;
        QByteArray body;
        QList<QByteArray> headers;
        int timeOutSeconds = 10;
        bool verifyCertificates = true;
        QString certificateAuthorityFile;  // empty: the system's trusted roots
        std::optional<QVXRESTProxyCredentials> proxyCredentials;
    };

    enum class Outcome {
        Answered,                     // some bytes came back, whatever the status
        Failed,                       // no connection, no answer, or the answer broke off
        SslFailed,                    // the TLS handshake or the certificate check failed
        ProxyAuthenticationRequired,  // the proxy answered 407
    };

    struct Result {
        Outcome outcome = Outcome::Failed;
        QByteArray answer;
        long httpStatus = 0;
    };

    static constexpr qsizetype kMaxAnswerBytes = 16 * 1024 * 1024;

    static Result perform(const Request& request);
    // The proxy host that libcurl takes from the environment for this address, if any.
    static QString proxyHostForUrl(const QByteArray& url);
};
