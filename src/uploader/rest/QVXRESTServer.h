#pragma once

#include "QVXRESTCall.h"
#include "QVXRESTResponse.h"
#include "QVXRESTServerDelegate.h"

#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// A server the client talks to: its address (host with optional path, no
// scheme), the parameters sent with every call, attempts, time-out and TLS
// setting. Calls block their thread. The error of the last failing call is
// kept per calling thread, so that threads sharing one server read their own.
class QVXRESTServer {
public:
    explicit QVXRESTServer(const QString& url = {});
    virtual ~QVXRESTServer() = default;
    QVXRESTServer(const QVXRESTServer&) = delete;
    QVXRESTServer& operator=(const QVXRESTServer&) = delete;

    static std::unique_ptr<QVXRESTServer> serverWithURL(const QString& url);

    void setURL(const QString& url);
    QString url() const;
    void setApiKey(const QString& apiKey);
    QString apiKey() const;
    void setSecretKey(const QString& secretKey);
    QString secretKey() const;
    void setCommonParameters(const QVariantMap& parameters);
    QVariantMap commonParameters() const;
    void setMaxNumberOfAttempts(int attempts);
    int maxNumberOfAttempts() const;
    void setTimeOut(int seconds);
    int timeOut() const;
    void setIgnoreSSLCertificateErrors(bool ignore);
    bool ignoreSSLCertificateErrors() const;
    // Roots to trust besides none: empty means the system's trusted roots.
    void setCertificateAuthorityFile(const QString& path);
    QString certificateAuthorityFile() const;
    void setDelegate(QVXRESTServerDelegate* delegate);

    std::unique_ptr<QVXRESTCall> getCall(const QString& method, const QVariantMap& options = {});
    std::unique_ptr<QVXRESTCall> postCall(const QString& method, const QVariantMap& options = {});

    // Clears the calling thread's error, adds the parameters (byte arrays as
    // data parameters), performs the call and returns its response.
    std::unique_ptr<QVXRESTResponse> performCall(QVXRESTCall& call, const QVariantMap& parameters = {});

    std::unique_ptr<QVXRESTResponse> performGetCall(const QString& method, const QVariantMap& parameters,
                                                    const QVariantMap& options = {});
    std::unique_ptr<QVXRESTResponse> performSecureGetCall(const QString& method, const QVariantMap& parameters,
                                                          const QVariantMap& options = {});
    std::unique_ptr<QVXRESTResponse> performPostCall(const QString& method, const QVariantMap& parameters,
                                                     const QVariantMap& options = {});
    std::unique_ptr<QVXRESTResponse> performSecurePostCall(const QString& method, const QVariantMap& parameters,
                                                           const QVariantMap& options = {});
    std::unique_ptr<QVXRESTResponse> performStreamGetCall(const QString& method, const QVariantMap& parameters);

    int errorCode() const;
    QString errorString() const;
    bool error() const { return errorCode() != 0; }
    void clearError();
    void recordError(const QString& text, int code);
    // True for the transport failures that move a call to another endpoint.
    bool serverError() const;

    // Parameters to add to a call before it is sent: none here, the signature in a signed server.
    virtual QVariantMap generatedParameters(const QVariantMap& valueParameters) const;
    static QString generateURLParameters(const QVariantMap& parameters);

    std::optional<QVXRESTProxyCredentials> getCredentialsForProxy(const QString& proxyHost, bool needsDomain);
    void clearCredentialsForProxy(const QString& proxyHost);

    virtual QString type() const;

private:
    struct RecordedError {
        int code = 0;
        QString text;
    };

    std::unique_ptr<QVXRESTResponse> perform(std::unique_ptr<QVXRESTCall> call, bool secure,
                                             const QVariantMap& parameters);

    mutable std::mutex m_mutex;
    QString m_url;
    QString m_apiKey;
    QString m_secretKey;
    QVariantMap m_commonParameters;
    int m_maxNumberOfAttempts = 4;
    int m_timeOut = 10;
    bool m_ignoreSSLCertificateErrors = false;
    QString m_certificateAuthorityFile;
    QVXRESTServerDelegate* m_delegate = nullptr;
    std::map<std::thread::id, RecordedError> m_errors;
};
