#pragma once

#include <QString>

// Error codes that the REST client records besides the server's own codes,
// which pass through unchanged. Callers test the codes, never the texts.
namespace QVXRESTErrorCodes {

inline constexpr int RequestFailed = 30001;
inline constexpr int NotAnRspDocument = 30002;
inline constexpr int ProxyRequiresAuthentication = 30003;
inline constexpr int SslFailure = 30004;

// The fixed text of a client code; the empty text for codes that are not the client's.
QString messageForCode(int code);

// The text of a NotAnRspDocument answer: whether any data came back decides the wording.
QString notAnRspDocumentMessage(const QString& serverUrl, bool answerWasEmpty);

// Transport failures move a call to the next server endpoint; the server's
// own errors and a proxy that wants credentials do not.
bool isTransportFailure(int code);

}  // namespace QVXRESTErrorCodes
