/*
 * Carries one remote call from its parameters to a response: it signs the parameters unless a
 * bearer token is present, builds the address and body through the subclass, sends the request and
 * turns the outcome into a response object. Repetition happens here too, with separate limits for
 * transport failures and for rounds of proxy credentials. Settings come from the server object,
 * which also receives each resulting error and therefore has to outlive the call.
 */
#include "QVXRESTCall.h"

#include "QVXRESTErrorCodes.h"
#include "QVXRESTMultipartBody.h"
#include "QVXRESTServer.h"
#include "QVXRESTStreamResponse.h"
#include "QVXRESTTransfer.h"
#include "StringConversions.h"

#include <QUrl>

#include <chrono>
#include <thread>

namespace {

const QString kBearerToken = QStringLiteral("bearerToken");
// A delegate that keeps handing out refused credentials must not loop forever.
constexpr int kMaxCredentialRounds = 3;

// A key that is present wins over the fallback, whatever its value. The value goes through its
// text form, so the number 2 and the string "2" give the same result.
int optionOr(const QVariantMap& options, const QString& key, int fallback)
{
    if (!options.contains(key))
        return fallback;
    return static_cast<int>(StringConversions::qvxLongLongValue(options.value(key).toString()));
}

}  // namespace

QVXRESTCall::QVXRESTCall(const QString& method, QVXRESTServer& server, const QVariantMap& options)
    : m_server(server),
      m_maxNumberOfAttempts(optionOr(options, QStringLiteral("maxNumberOfAttempts"), server.maxNumberOfAttempts())),
      m_timeOut(optionOr(options, QStringLiteral("timeOut"), server.timeOut()))
{
    m_parameters.insert(QStringLiteral("method"), method);
    // Inserting overwrites, so a common parameter called method would replace the one set just
    // before, and parameters added later replace common ones.
    addParameters(server.commonParameters());
}

void QVXRESTCall::addParameter(const QString& name, const QVariant& value)
{
    m_parameters.insert(name, value);
}

void QVXRESTCall::addParameter(const QString& name, const QByteArray& data)
{
    m_dataParameters.insert(name, data);
}

void QVXRESTCall::addParameters(const QVariantMap& parameters)
{
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        m_parameters.insert(it.key(), it.value());
}

QString QVXRESTCall::generateURL() const
{
    return QStringLiteral("http%1://%2%3")
        .arg(m_usingSSL ? QStringLiteral("s") : QString(), m_server.url(), urlParameters());
}

void QVXRESTCall::addGeneratedParameters()
{
    addParameters(m_server.generatedParameters(m_parameters));
}

QList<QByteArray> QVXRESTCall::requestHeaders(const QByteArray& body) const
{
    QList<QByteArray> headers;
    if (m_parameters.contains(kBearerToken))
        headers.append("Authorization: Bearer " + m_parameters.value(kBearerToken).toString().toUtf8());
    if (!body.isEmpty())
        headers.append("Content-Type: " + QVXRESTMultipartBody::contentType());
    return headers;
}

std::unique_ptr<QVXRESTResponse> QVXRESTCall::performAndReturnResponse()
{
    // Generated parameters are derived from all the others, so they come after everything has been
    // added and before the address and body are built from the map.
    if (!m_parameters.contains(kBearerToken))
        addGeneratedParameters();
    const QString url = generateURL();
    const QUrl parsedUrl(url, QUrl::StrictMode);
    // Returns before anything is sent or recorded, so the server keeps no error for an unusable
    // address.
    if (!parsedUrl.isValid() || parsedUrl.host().isEmpty())
        return nullptr;

    // Built once and resent as it is: further attempts carry the same signature and the same body.
    QVXRESTTransfer::Request request;
    request.url = url.toUtf8();
    request.post = isPost();
    request.body = buildBody();
    request.headers = requestHeaders(request.body);
    request.timeOutSeconds = m_timeOut;
    request.verifyCertificates = !m_server.ignoreSSLCertificateErrors();
    request.certificateAuthorityFile = m_server.certificateAuthorityFile();

    QVXRESTTransfer::Result result;
    int credentialRounds = 0;
    for (int attempt = 1;;) {
        result = QVXRESTTransfer::perform(request);
        if (result.outcome == QVXRESTTransfer::Outcome::ProxyAuthenticationRequired) {
            const QString proxyHost = QVXRESTTransfer::proxyHostForUrl(request.url);
            // Only credentials that were sent and refused are cleared. If the delegate always
            // supplies bad ones, the first 407 asks for a set, the next two clear and ask again,
            // and the fourth clears and gives up: four transfers, three sets.
            if (request.proxyCredentials)
                m_server.clearCredentialsForProxy(proxyHost);
            request.proxyCredentials.reset();
            if (++credentialRounds <= kMaxCredentialRounds)
                request.proxyCredentials = m_server.getCredentialsForProxy(proxyHost, false);
            if (!request.proxyCredentials)
                break;
            continue;  // resending with credentials is not another attempt
        }
        // An answer ends the loop even if it reports an error. With a limit of 3 the pauses are
        // 100 and 200 ms, with none after the last attempt; they block the calling thread.
        if (result.outcome == QVXRESTTransfer::Outcome::Answered || attempt >= m_maxNumberOfAttempts)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
        ++attempt;
    }

    std::unique_ptr<QVXRESTResponse> response;
    switch (result.outcome) {
    case QVXRESTTransfer::Outcome::ProxyAuthenticationRequired:
        response = std::make_unique<QVXRESTResponse>(
            QVXRESTErrorCodes::messageForCode(QVXRESTErrorCodes::ProxyRequiresAuthentication),
            QVXRESTErrorCodes::ProxyRequiresAuthentication);
        break;
    case QVXRESTTransfer::Outcome::SslFailed:
        // When certificate errors are ignored, a failure of the secure connection is not reported
        // as a certificate problem but as a general failed request.
        if (!m_server.ignoreSSLCertificateErrors()) {
            response = std::make_unique<QVXRESTResponse>(
                QVXRESTErrorCodes::messageForCode(QVXRESTErrorCodes::SslFailure), QVXRESTErrorCodes::SslFailure);
            break;
        }
        [[fallthrough]];
    case QVXRESTTransfer::Outcome::Failed:
        response = std::make_unique<QVXRESTResponse>(
            QVXRESTErrorCodes::messageForCode(QVXRESTErrorCodes::RequestFailed), QVXRESTErrorCodes::RequestFailed);
        break;
    case QVXRESTTransfer::Outcome::Answered:
        response = responseForAnswer(result.answer);
        break;
    }
    // Covers error codes sent by the server as well as transport failures. A successful call
    // records nothing and does not clear an earlier error here.
    if (response->errorCode() != 0)
        m_server.recordError(response->errorString(), response->errorCode());
    return response;
}

std::unique_ptr<QVXRESTResponse> QVXRESTCall::responseForAnswer(const QByteArray& answer) const
{
    if (m_responseKind == ResponseKind::Stream)
        return std::make_unique<QVXRESTStreamResponse>(answer);
    return std::make_unique<QVXRESTResponse>(answer, m_server.url());
}
