/*
 * Runs one blocking HTTP exchange per call on a fresh curl handle and sorts the result into an
 * outcome. The options are set first, curl then pushes the answer into the result through a
 * callback, and the status is read back last to decide the outcome. What a transfer works on lives
 * in locals of perform; the one variable shared between threads is the start-up flag. Proxy
 * credentials come in with the request, so a caller can send it again with them after a 407.
 */
#include "QVXRESTTransfer.h"

#include <curl/curl.h>

#include <QUrl>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Global start-up has to precede the first handle; call_once makes other threads wait until it is
// done.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Curl hands over the answer in pieces of size * count bytes. Returning fewer than it offered
// makes the transfer end with an error, so an answer above the cap becomes Failed even though its
// first part was collected. Exactly 16 MiB still passes.
size_t appendAnswer(char* data, size_t size, size_t count, void* userData)
{
    auto* answer = static_cast<QByteArray*>(userData);
    const size_t bytes = size * count;
    if (answer->size() + static_cast<qsizetype>(bytes) > QVXRESTTransfer::kMaxAnswerBytes)
        return 0;  // aborts the transfer
    answer->append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

bool isSslError(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

class OptionSetter {
public:
    explicit OptionSetter(CURL* handle) : m_handle(handle) {}

    // curl_easy_setopt is variadic, so a value travels with the type it has here. Numeric options
    // need a real long, hence the L suffixes and casts at the calls.
    template <typename Value>
    void set(CURLoption option, Value value)
    {
        if (curl_easy_setopt(m_handle, option, value) != CURLE_OK)
            m_failed = true;
    }
    bool failed() const { return m_failed; }

private:
    CURL* m_handle;
    bool m_failed = false;
};

HeaderList buildHeaders(const QVXRESTTransfer::Request& request)
{
    curl_slist* list = nullptr;
    for (const auto& header : request.headers)
        list = curl_slist_append(list, header.constData());
    // Large bodies would otherwise wait for a 100-continue round trip.
    list = curl_slist_append(list, "Expect:");
    // Every transfer has a connection of its own, closed once it ends. Said
    // to the server, it closes its side at once and so flushes its answer;
    // otherwise a server that writes the answer in two pieces holds the second
    // until our delayed acknowledgement, some 40 ms on every call.
    list = curl_slist_append(list, "Connection: close");
    return HeaderList(list);
}

// Curl keeps only pointers to the header list, the post body and the answer buffer, so all three
// must outlive the transfer.
void applyOptions(OptionSetter& options, const QVXRESTTransfer::Request& request, curl_slist* headers,
                  QByteArray& answer, const QByteArray& caFile)
{
    options.set(CURLOPT_URL, request.url.constData());
    // Keeps curl from using signals for time-outs, which does not work with calls on several
    // threads.
    options.set(CURLOPT_NOSIGNAL, 1L);
    options.set(CURLOPT_HTTPHEADER, headers);
    options.set(CURLOPT_WRITEFUNCTION, &appendAnswer);
    options.set(CURLOPT_WRITEDATA, &answer);
    // Redirects are not followed: a signed request and its body go only to the
    // address the caller chose, and a secure call never continues in the clear.
    options.set(CURLOPT_FOLLOWLOCATION, 0L);
    options.set(CURLOPT_PROTOCOLS_STR, request.url.startsWith("https:") ? "https" : "http,https");
    // Zero would select curl's own default for connecting and switch the low-speed check off, so
    // one second is the least.
    const long timeOut = request.timeOutSeconds > 0 ? request.timeOutSeconds : 1;
    options.set(CURLOPT_CONNECTTIMEOUT, timeOut);
    // The time-out is the time allowed without progress, not the whole transfer.
    options.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    options.set(CURLOPT_LOW_SPEED_TIME, timeOut);
    options.set(CURLOPT_SSL_VERIFYPEER, request.verifyCertificates ? 1L : 0L);
    // The value 2 makes curl compare the host name with the certificate.
    options.set(CURLOPT_SSL_VERIFYHOST, request.verifyCertificates ? 2L : 0L);
    if (!caFile.isEmpty())
        options.set(CURLOPT_CAINFO, caFile.constData());
    // Lets curl choose among the methods that the proxy offers.
    options.set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    if (request.post) {
        options.set(CURLOPT_POST, 1L);
        options.set(CURLOPT_POSTFIELDS, request.body.constData());
        // With an explicit size, zero bytes inside the body do not cut it short.
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        options.set(CURLOPT_HTTPGET, 1L);
    }
}

void applyProxyCredentials(OptionSetter& options, const QVXRESTProxyCredentials& credentials,
                           QByteArray& userName, QByteArray& password)
{
    userName = credentials.accountDomain.isEmpty()
                   ? credentials.userName.toUtf8()
                   : (credentials.accountDomain + QLatin1Char('\\') + credentials.userName).toUtf8();
    password = credentials.password.toUtf8();
    options.set(CURLOPT_PROXYUSERNAME, userName.constData());
    options.set(CURLOPT_PROXYPASSWORD, password.constData());
}

QVXRESTTransfer::Outcome outcomeOf(CURL* handle, CURLcode code, const QByteArray& answer, long& status)
{
    long connectStatus = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    // This comes before the look at the curl code: a proxy that refuses the tunnel for an https
    // address makes the transfer fail, and its 407 then shows up only in the connect status.
    // Storing 407 in status gives the caller the same number in both cases.
    if (status == 407 || connectStatus == 407) {
        status = 407;
        return QVXRESTTransfer::Outcome::ProxyAuthenticationRequired;
    }
    if (isSslError(code))
        return QVXRESTTransfer::Outcome::SslFailed;
    // A redirect is not the answer of the call that was sent.
    const bool redirected = status >= 300 && status < 400;
    // A 500 with a body still counts as Answered, while a 204 fails because it brings no bytes.
    if (code != CURLE_OK || answer.isEmpty() || redirected)
        return QVXRESTTransfer::Outcome::Failed;
    return QVXRESTTransfer::Outcome::Answered;
}

}  // namespace

QVXRESTTransfer::Result QVXRESTTransfer::perform(const Request& request)
{
    initialiseCurlOnce();
    Result result;
    EasyHandle handle(curl_easy_init());
    // The result still holds its defaults here: Failed, no answer and status 0.
    if (!handle)
        return result;
    const auto headers = buildHeaders(request);
    const auto caFile = request.certificateAuthorityFile.toLocal8Bit();
    QByteArray proxyUserName;
    QByteArray proxyPassword;
    OptionSetter options(handle.get());
    applyOptions(options, request, headers.get(), result.answer, caFile);
    if (request.proxyCredentials)
        applyProxyCredentials(options, *request.proxyCredentials, proxyUserName, proxyPassword);
    if (options.failed())
        std::puts("Error Setting stream properties");
    const CURLcode code = curl_easy_perform(handle.get());
    result.outcome = outcomeOf(handle.get(), code, result.answer, result.httpStatus);
    return result;
}

QString QVXRESTTransfer::proxyHostForUrl(const QByteArray& url)
{
    const bool secure = url.startsWith("https:");
    const char* names[] = {secure ? "https_proxy" : "http_proxy", secure ? "HTTPS_PROXY" : "HTTP_PROXY",
                           "all_proxy", "ALL_PROXY"};
    for (const char* name : names) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        // Accepts a value without a scheme as well: "proxy:3128" gives the host "proxy".
        const QUrl proxy = QUrl::fromUserInput(QString::fromLocal8Bit(value));
        return proxy.host();
    }
    return {};
}
