/*
 * Keeps the settings for REST calls, creates GET and POST calls and runs them. The perform methods
 * create a call, choose SSL or not, and pass it to performCall, which clears the calling thread's
 * error, adds the parameters and runs it. Settings, the delegate pointer and errors share one
 * mutex, while errors are kept per thread so that parallel calls do not overwrite each other's.
 * Code that wants a call's error must therefore ask on the thread that recorded it.
 */
#include "QVXRESTServer.h"

#include "QVXRESTErrorCodes.h"
#include "QVXRESTGetCall.h"
#include "QVXRESTPostCall.h"
#include "QVXRESTString.h"

#include <QStringList>

QVXRESTServer::QVXRESTServer(const QString& url) : m_url(url) {}

std::unique_ptr<QVXRESTServer> QVXRESTServer::serverWithURL(const QString& url)
{
    return std::make_unique<QVXRESTServer>(url);
}

// Each setting is locked on its own. A thread that reads the address and then the key may get an
// old one with a new one if another thread changes both in between.
void QVXRESTServer::setURL(const QString& url)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// address.
QString QVXRESTServer::url() const
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

void QVXRESTServer::setApiKey(const QString& apiKey)
{
    std::lock_guard lock(m_mutex);
    m_apiKey = apiKey;
}

QString QVXRESTServer::apiKey() const
{
    std::lock_guard lock(m_mutex);
    return m_apiKey;
}

void QVXRESTServer::setSecretKey(const QString& secretKey)
{
    std::lock_guard lock(m_mutex);
    m_secretKey = secretKey;
}

QString QVXRESTServer::secretKey() const
{
    std::lock_guard lock(m_mutex);
    return m_secretKey;
}

// Replaces the whole set instead of merging. The getter returns a copy, so changes to that copy do
// not reach the server until it is set again.
void QVXRESTServer::setCommonParameters(const QVariantMap& parameters)
{
    std::lock_guard lock(m_mutex);
    m_commonParameters = parameters;
}

QVariantMap QVXRESTServer::commonParameters() const
{
    std::lock_guard lock(m_mutex);
    return m_commonParameters;
}

void QVXRESTServer::setMaxNumberOfAttempts(int attempts)
{
    std::lock_guard lock(m_mutex);
    m_maxNumberOfAttempts = attempts;
}

int QVXRESTServer::maxNumberOfAttempts() const
{
    std::lock_guard lock(m_mutex);
    return m_maxNumberOfAttempts;
}

void QVXRESTServer::setTimeOut(int seconds)
{
    std::lock_guard lock(m_mutex);
    m_timeOut = seconds;
}

int QVXRESTServer::timeOut() const
{
    std::lock_guard lock(m_mutex);
    return m_timeOut;
}

void QVXRESTServer::setIgnoreSSLCertificateErrors(bool ignore)
{
    std::lock_guard lock(m_mutex);
    m_ignoreSSLCertificateErrors = ignore;
}

bool QVXRESTServer::ignoreSSLCertificateErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_ignoreSSLCertificateErrors;
}

void QVXRESTServer::setCertificateAuthorityFile(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_certificateAuthorityFile = path;
}

QString QVXRESTServer::certificateAuthorityFile() const
{
    std::lock_guard lock(m_mutex);
    return m_certificateAuthorityFile;
}

// The pointer is used after the lock is released, so the old delegate must stay alive until
// requests already under way are done, even once it has been replaced. Null means no delegate.
void QVXRESTServer::setDelegate(QVXRESTServerDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

std::unique_ptr<QVXRESTCall> QVXRESTServer::getCall(const QString& method, const QVariantMap& options)
{
    return std::make_unique<QVXRESTGetCall>(method, *this, options);
}

std::unique_ptr<QVXRESTCall> QVXRESTServer::postCall(const QString& method, const QVariantMap& options)
{
    return std::make_unique<QVXRESTPostCall>(method, *this, options);
}

std::unique_ptr<QVXRESTResponse> QVXRESTServer::performCall(QVXRESTCall& call, const QVariantMap& parameters)
{
    // Without this, an error left by the thread's previous call could be taken for the result of
    // this one. Errors of other threads stay.
    clearError();
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // Byte arrays are unwrapped so that they are passed as bytes and not as a QVariant; the
        // static type decides which addParameter is chosen.
        if (it.value().typeId() == QMetaType::QByteArray)
            call.addParameter(it.key(), it.value().toByteArray());
        else
            call.addParameter(it.key(), it.value());
    }
    return call.performAndReturnResponse();
}

// Takes over the call, which must not be null, and destroys it on return; the response is handed
// to the caller. SSL is set first because performCall runs the request at once.
std::unique_ptr<QVXRESTResponse> QVXRESTServer::perform(std::unique_ptr<QVXRESTCall> call, bool secure,
                                                        const QVariantMap& parameters)
{
    call->setSSL(secure);
    return performCall(*call, parameters);
}

std::unique_ptr<QVXRESTResponse> QVXRESTServer::performGetCall(const QString& method, const QVariantMap& parameters,
                                                               const QVariantMap& options)
{
    return perform(getCall(method, options), false, parameters);
}

std::unique_ptr<QVXRESTResponse> QVXRESTServer::performSecureGetCall(const QString& method,
                                                                     const QVariantMap& parameters,
                                                                     const QVariantMap& options)
{
    return perform(getCall(method, options), true, parameters);
}

std::unique_ptr<QVXRESTResponse> QVXRESTServer::performPostCall(const QString& method, const QVariantMap& parameters,
                                                                const QVariantMap& options)
{
    return perform(postCall(method, options), false, parameters);
}

std::unique_ptr<QVXRESTResponse> QVXRESTServer::performSecurePostCall(const QString& method,
                                                                      const QVariantMap& parameters,
                                                                      const QVariantMap& options)
{
    return perform(postCall(method, options), true, parameters);
}

std::unique_ptr<QVXRESTResponse> QVXRESTServer::performStreamGetCall(const QString& method,
                                                                     const QVariantMap& parameters)
{
    auto call = getCall(method);
    // The kind of response has to be set before perform, which runs the call and then destroys it.
    // This path has no SSL variant and takes no options.
    call->setResponseKind(QVXRESTCall::ResponseKind::Stream);
    return perform(std::move(call), false, parameters);
}

int QVXRESTServer::errorCode() const
{
    std::lock_guard lock(m_mutex);
    // Uses find because operator[] would add an entry for each thread that merely asks. No entry
    // means no error, reported as 0.
    const auto found = m_errors.find(std::this_thread::get_id());
    return found == m_errors.end() ? 0 : found->second.code;
}

QString QVXRESTServer::errorString() const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_errors.find(std::this_thread::get_id());
    return found == m_errors.end() ? QString() : found->second.text;
}

// Removes the entry instead of storing a zero, so the map holds only threads with a recorded
// error.
void QVXRESTServer::clearError()
{
    std::lock_guard lock(m_mutex);
    m_errors.erase(std::this_thread::get_id());
}

// Overwrites the thread's earlier error, so after several failed attempts the last one recorded is
// what errorCode and errorString return.
void QVXRESTServer::recordError(const QString& text, int code)
{
    std::lock_guard lock(m_mutex);
    m_errors[std::this_thread::get_id()] = RecordedError{code, text};
}

// Judges the calling thread's last recorded error; with none, the code is 0 and the answer is
// false. errorCode takes the lock itself, so it is not held here.
bool QVXRESTServer::serverError() const
{
    return QVXRESTErrorCodes::isTransportFailure(errorCode());
}

// Adds nothing, whatever the value parameters are.
QVariantMap QVXRESTServer::generatedParameters(const QVariantMap& valueParameters) const
{
    (void)valueParameters;
    return {};
}

// Joins the pairs in key order: a = 1 and b = 2 give ?a=1&b=2. Only values are encoded, so keys
// must already be fit for a URL. With no pairs the result is a lone question mark.
QString QVXRESTServer::generateURLParameters(const QVariantMap& parameters)
{
    QStringList pairs;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // The token is left out of the query string, so it does not become part of the URL.
        if (it.key() == QLatin1String("bearerToken"))
            continue;
        pairs.append(it.key() + QLatin1Char('=') + stringByQVXUrlEncoding(it.value().toString()));
    }
    return QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

std::optional<QVXRESTProxyCredentials> QVXRESTServer::getCredentialsForProxy(const QString& proxyHost,
                                                                             bool needsDomain)
{
    // The pointer is copied in a scope of its own so that the lock is released before the delegate
    // runs. The delegate may then call this server's getters without blocking itself, and other
    // threads need not wait for its answer.
    QVXRESTServerDelegate* delegate = nullptr;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
    }
    if (!delegate)
        return std::nullopt;
    return delegate->getCredentialsForProxy(proxyHost, needsDomain);
}

void QVXRESTServer::clearCredentialsForProxy(const QString& proxyHost)
{
    // The lock again covers only the copying of the pointer; without a delegate nothing happens.
    QVXRESTServerDelegate* delegate = nullptr;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
    }
    if (delegate)
        delegate->clearCredentialsForProxy(proxyHost);
}

QString QVXRESTServer::type() const
{
    return QStringLiteral("REST Server");
}
