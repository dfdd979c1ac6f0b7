/*
 * Carries requests to the uploader service over a local socket. Most methods pack their arguments
 * into a list, wait for the reply and check the type of its values, so a failed call turns into a
 * default or an error. A login also leaves its reply's dictionary in m_metaData for later readers.
 * Uploads wait on pool threads instead, and register their sockets so that the destructor can wake
 * them.
 */
#include "UploaderProxy.h"

#include "FilePaths.h"
#include "HalvornTavrinUploaderProtocol.h"
#include "IpcErrorValue.h"
#include "IpcSocket.h"
#include "UploaderErrors.h"

#include <QDebug>

namespace {
namespace Op = HalvornTavrinUploaderProtocol;

// The service creates the presentation on the server before it answers an
// upload, so its reply is not held to the short limit; this bound only keeps
// a hung service from holding a reply thread for ever.
constexpr std::chrono::milliseconds uploadReplyLimit = std::chrono::hours(1);

// Sends null text as an invalid variant, which keeps it apart from empty text.
QVariant optionalString(const QString& text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// A reply shorter than expected reads as an invalid variant; at() itself requires a valid index.
QVariant valueAt(const QVariantList& values, qsizetype index)
{
    return index < values.size() ? values.at(index) : QVariant();
}

std::optional<QVariantMap> dictionaryAt(const QVariantList& values, qsizetype index)
{
    // The type is checked first because toMap() gives an empty map for other types, which would
    // look like a real but empty dictionary.
    const QVariant value = valueAt(values, index);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

void setError(std::optional<TavrinError>* error, const std::optional<TavrinError>& value)
{
    // Callers may pass null to ignore errors. Otherwise an empty value also clears an error left
    // from an earlier call.
    if (error)
        *error = value;
}
} // namespace

UploaderProxy& UploaderProxy::sharedProxy()
{
    static UploaderProxy proxy(FilePaths::uploaderSocketPath());
    return proxy;
}

UploaderProxy::UploaderProxy(QString socketPath, std::chrono::milliseconds limit)
    : m_socketPath(std::move(socketPath)), m_limit(limit)
{
    m_communicationQueue.setMaxThreadCount(1);
    // Each waiting upload occupies a thread, so a 17th waits in the queue until one of 16
    // finishes.
    m_replyQueue.setMaxThreadCount(16);
}

UploaderProxy::~UploaderProxy()
{
    {
        // The lock must end with this block: awaitUploadReply() needs the same mutex to remove its
        // socket, so holding it while waiting below would deadlock.
        std::scoped_lock lock(m_pendingMutex);
        m_quitting = true;
        for (IpcSocket* socket : m_pendingUploads)
            socket->shutdown();
    }
    m_communicationQueue.clear();
    m_communicationQueue.waitForDone();
    // The tasks use this object and must end before its members go. Uploads still queued run as
    // well, and leave at the m_quitting check once sent.
    m_replyQueue.waitForDone();
}

IpcClient UploaderProxy::connection() const
{
    return IpcClient(m_socketPath, m_limit);
}

bool UploaderProxy::isUploaderAvailable() const
{
    // Shows only that the socket accepts a connection; no request is sent.
    return IpcSocket::connectTo(m_socketPath).has_value();
}

std::optional<QVariantList> UploaderProxy::callWaitingForReply(const QString& operation,
                                                               const QVariantList& arguments) const
{
    QString failure;
    std::optional<QVariantList> reply = connection().call(operation, arguments, &failure);
    if (!reply)
        qWarning().noquote() << "Error communicating with uploader:" << operation << failure;
    return reply;
}

QString UploaderProxy::stringReply(const QString& operation, const QVariantList& arguments) const
{
    const std::optional<QVariantList> reply = callWaitingForReply(operation, arguments);
    if (!reply)
        return {};
    const QVariant value = valueAt(*reply, 0);
    // Another type gives null and is not converted, so a number 5 does not become "5".
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool UploaderProxy::boolReply(const QString& operation, bool whenNoReply, const QVariantList& arguments) const
{
    const std::optional<QVariantList> reply = callWaitingForReply(operation, arguments);
    if (!reply)
        return whenNoReply;
    const QVariant value = valueAt(*reply, 0);
    // The fallback covers a missing or non-boolean value as well as a failed call.
    return value.typeId() == QMetaType::Bool ? value.toBool() : whenNoReply;
}

void UploaderProxy::updateAllEndpoints() const
{
    QString failure;
    // Only sends, so the caller is not held up by the service's work and does not learn its
    // result.
    if (!connection().send(QLatin1String(Op::updateAllEndpoints), {}, &failure))
        qWarning().noquote() << "Error communicating with uploader:" << failure;
}

void UploaderProxy::changeServerUrl(const QString& serverUrl, bool ignoreSslErrors) const
{
    // The reply carries nothing used here, but waiting for it means the call returns after the
    // service has answered or the call has failed.
    callWaitingForReply(QLatin1String(Op::changeServerUrl), {optionalString(serverUrl), ignoreSslErrors});
}

QString UploaderProxy::serverConnectedTo() const
{
    return stringReply(QLatin1String(Op::serverConnectedTo));
}

QString UploaderProxy::currentServerUrl() const
{
    return stringReply(QLatin1String(Op::baseUrl));
}

QString UploaderProxy::teamId() const
{
    return stringReply(QLatin1String(Op::teamId));
}

QString UploaderProxy::loginUrl() const
{
    return stringReply(QLatin1String(Op::loginUrl));
}

QString UploaderProxy::loginLandingPage() const
{
    return stringReply(QLatin1String(Op::loginLandingPage));
}

bool UploaderProxy::isConnected() const
{
    return boolReply(QLatin1String(Op::isConnected), false);
}

bool UploaderProxy::isConnectedForced() const
{
    return boolReply(QLatin1String(Op::isConnectedForced), false);
}

bool UploaderProxy::isValidAuthCode(const QString& authCode) const
{
    // The fallback is true, unlike in the connection queries: a code is rejected only when the
    // service says so.
    return boolReply(QLatin1String(Op::isValidAuthCode), true, {optionalString(authCode)});
}

void UploaderProxy::deleteAllPresentations() const
{
    callWaitingForReply(QLatin1String(Op::deleteAllPresentations), {});
}

void UploaderProxy::cancelAllQueuedPresentations() const
{
    callWaitingForReply(QLatin1String(Op::cancelAllQueuedPresentations), {});
}

std::optional<QVariantMap> UploaderProxy::getProfilesForUser(const QString& authCode,
                                                             std::optional<TavrinError>* error) const
{
    const std::optional<QVariantList> reply = callWaitingForReply(QLatin1String(Op::getProfilesForUser), {optionalString(authCode)});
    // A failed call clears the error and returns nothing, so callers must look at the result and
    // not at the error alone.
    setError(error, reply ? IpcErrorValue::toError(valueAt(*reply, 1)) : std::nullopt);
    return reply ? dictionaryAt(*reply, 0) : std::nullopt;
}

QString UploaderProxy::updateActionForClient() const
{
    return stringReply(QLatin1String(Op::updateActionForClient));
}

QString UploaderProxy::updateActionForClientWithVersion(const QString& version, bool isUSBMode) const
{
    return stringReply(QLatin1String(Op::updateActionForClientWithVersion), {optionalString(version), isUSBMode});
}

QString UploaderProxy::clientVersion() const
{
    return stringReply(QLatin1String(Op::clientVersion));
}

QString UploaderProxy::flexibleAPIVersion() const
{
    return stringReply(QLatin1String(Op::flexibleAPIVersion));
}

bool UploaderProxy::submitUsageData(const QString& usageData, std::optional<TavrinError>* error) const
{
    const std::optional<QVariantList> reply = callWaitingForReply(QLatin1String(Op::submitUsageData), {optionalString(usageData)});
    if (!reply) {
        qWarning() << "Halvorn Uploader Exception Encountered when submitting usage data";
        // Unlike getProfilesForUser(), a failed call is reported to the caller as an error.
        setError(error, UploaderErrors::uploaderExceptionReachedError());
        return false;
    }
    setError(error, IpcErrorValue::toError(valueAt(*reply, 1)));
    return valueAt(*reply, 0).toBool();
}

void UploaderProxy::authenticateUser(const QString& userName, const QString& password,
                                     std::optional<TavrinError>* error)
{
    authenticate(QLatin1String(Op::newTavrinAuthenticateUser), {optionalString(userName), optionalString(password)}, error);
}

void UploaderProxy::authenticateUserWithAccessToken(const QString& accessToken, std::optional<TavrinError>* error)
{
    authenticate(QLatin1String(Op::newTavrinAuthenticateUserWithAccessToken), {optionalString(accessToken)}, error);
}

void UploaderProxy::authenticate(const QString& operation, const QVariantList& arguments,
                                 std::optional<TavrinError>* error)
{
    // Without this test a missing service would give neither an error nor an authCode, and
    // authenticationOutcome() would report a wrong password.
    if (!isUploaderAvailable()) {
        setError(error, UploaderErrors::uploaderUnavailableError());
        return;
    }
    {
        // Drops the previous login's data first, so a failed call cannot leave it behind. The lock
        // is released before the call, so metaData() does not block while the service works.
        std::scoped_lock lock(m_metaDataMutex);
        m_metaData.reset();
    }
    const std::optional<QVariantList> reply = callWaitingForReply(operation, arguments);
    std::optional<TavrinError> replyError;
    bool hasAuthCode = false;
    if (reply) {
        replyError = IpcErrorValue::toError(valueAt(*reply, 1));
        std::scoped_lock lock(m_metaDataMutex);
        m_metaData = dictionaryAt(*reply, 0);
        hasAuthCode = m_metaData && m_metaData->contains(QStringLiteral("authCode"));
    }
    // The dictionary is kept whatever the outcome, so metaData() can hold a value even when an
    // error is reported.
    setError(error, authenticationOutcome(replyError, hasAuthCode));
}

std::optional<TavrinError> UploaderProxy::authenticationOutcome(const std::optional<TavrinError>& replyError,
                                                                bool hasAuthCode)
{
    // The listed codes win even when an authCode came with them. With no error the code counts as
    // 0 and reaches the default, where the authCode decides; an unlisted code such as 99 is
    // likewise ignored if there is an authCode.
    switch (replyError ? replyError->code() : 0) {
    case 30004:
        return UploaderErrors::uploaderSSLCertificateError();
    case 12:
    case 8:
        return UploaderErrors::loginInvalidAccessLevelError();
    case 13:
        return UploaderErrors::loginAccountLockedError();
    case 30001:
        return UploaderErrors::networkUnavailableError();
    default:
        if (hasAuthCode)
            return std::nullopt;
        return UploaderErrors::loginIncorrectUsernameOrPasswordError();
    }
}

std::optional<QVariantMap> UploaderProxy::metaData() const
{
    // Returns a copy made under the lock, since a login on another thread may replace the value.
    std::scoped_lock lock(m_metaDataMutex);
    return m_metaData;
}

std::optional<QVariantList> UploaderProxy::awaitUploadReply(IpcSocket& socket, bool* abandoned)
{
    {
        // Testing the flag and registering under one lock leaves no gap: either the destructor
        // finds this socket in the set, or this thread sees m_quitting.
        std::scoped_lock lock(m_pendingMutex);
        if (m_quitting) {
            *abandoned = true;
            return std::nullopt;
        }
        m_pendingUploads.insert(&socket);
    }
    QString failure;
    // Waits against a fixed deadline of its own instead of m_limit. The mutex is not held here, so
    // other uploads can register and the destructor can shut the socket down.
    std::optional<IpcMessage> reply = socket.receive(IpcSocket::Clock::now() + uploadReplyLimit, &failure);
    std::scoped_lock lock(m_pendingMutex);
    // The socket belongs to the caller and dies soon after this returns, so its pointer must leave
    // the set first.
    m_pendingUploads.erase(&socket);
    *abandoned = m_quitting;
    if (!reply || !reply->isReply()) {
        // During destruction the shutdown itself ends the wait, so that failure is expected and
        // not logged.
        if (!*abandoned)
            qWarning().noquote() << "Uploader connection error:" << failure;
        return std::nullopt;
    }
    return reply->values();
}

void UploaderProxy::uploadFiles(const QVariantList& files, const QVariantMap& uploadAttributes,
                                UploadCompletion completion)
{
    // Returns at once; the work and the completion run on a pool thread, so the completion must
    // not assume the caller's thread. The arguments are captured by value because they may be gone
    // by then.
    m_replyQueue.start([this, files, uploadAttributes, completion = std::move(completion)] {
        QString failure;
        std::optional<IpcSocket> socket = IpcSocket::connectTo(m_socketPath, &failure);
        if (!socket || !socket->send(IpcMessage::call(QLatin1String(Op::newTavrinUploadFiles), {files, uploadAttributes}))) {
            qWarning().noquote() << "Uploader connection error:" << failure;
            completion(false, UploaderErrors::uploaderUnavailableError());
            return;
        }
        bool abandoned = false;
        const std::optional<QVariantList> reply = awaitUploadReply(*socket, &abandoned);
        // The proxy is being destroyed, so the completion is not called; callers cannot count on
        // it for an upload cut off this way.
        if (abandoned)
            return;
        if (!reply) {
            completion(false, UploaderErrors::uploaderUnavailableError());
            return;
        }
        // A missing first value reads as false, so an empty reply counts as a failed upload.
        completion(valueAt(*reply, 0).toBool(), IpcErrorValue::toError(valueAt(*reply, 1)));
    });
}
