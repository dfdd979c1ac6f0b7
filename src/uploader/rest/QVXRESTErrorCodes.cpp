/*
 * Looks up fixed client texts in a small table, builds the one text that needs the server address,
 * and tells which codes count as transport failures.
 */
#include "QVXRESTErrorCodes.h"

#include <array>

namespace QVXRESTErrorCodes {
namespace {

struct CodeMessage {
    int code;
    const char* message;
};

// NotAnRspDocument has no row, since its text depends on the address and on whether data came;
// messageForCode returns an empty text for it.
constexpr std::array<CodeMessage, 3> kMessages{{
    {RequestFailed, "HTTP Request failed"},
    {ProxyRequiresAuthentication, "HTTP Proxy requires authentication"},
    {SslFailure, "HTTP Request failed SSL error"},
}};

}  // namespace

QString messageForCode(int code)
{
    for (const auto& entry : kMessages) {
        if (entry.code == code)
            return QString::fromLatin1(entry.message);
    }
    return {};
}

QString notAnRspDocumentMessage(const QString& serverUrl, bool answerWasEmpty)
{
    const auto pattern = answerWasEmpty ? QStringLiteral("REST Server %1 not responding")
                                        : QStringLiteral("REST Server %1 Runtime Error");
    return pattern.arg(serverUrl);
}

bool isTransportFailure(int code)
{
    return code == RequestFailed || code == NotAnRspDocument || code == SslFailure;
}

}  // namespace QVXRESTErrorCodes
