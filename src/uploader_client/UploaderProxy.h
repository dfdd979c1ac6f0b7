#pragma once

#include "IpcClient.h"
#include "TavrinError.h"

#include <QString>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

class IpcSocket;

// The recorder's client of the uploader service. Every call opens a
// connection of its own; a call that waits for the reply gives up after the
// reply limit and answers its fixed no-reply value instead.
class UploaderProxy
{
public:
    using UploadCompletion = std::function<void(bool accepted, const std::optional<TavrinError>& error)>;

    static constexpr std::chrono::milliseconds replyLimit{5000};

    static UploaderProxy& sharedProxy();

    // A proxy of its own, for tests that point it at another socket or limit.
    explicit UploaderProxy(QString socketPath, std::chrono::milliseconds limit = replyLimit);
    // Abandons the replies of uploads still pending: the service keeps their
    // jobs, and quitting never waits for a server that is slow to answer.
    ~UploaderProxy();
    UploaderProxy(const UploaderProxy&) = delete;
    UploaderProxy& operator=(const UploaderProxy&) = delete;

    // A serial queue for work that talks to the service.
    QThreadPool& uploaderCommunicationQueue() { return m_communicationQueue; }

    IpcClient connection() const;
    bool isUploaderAvailable() const;

    void updateAllEndpoints() const;
    void changeServerUrl(const QString& serverUrl, bool ignoreSslErrors) const;
    QString serverConnectedTo() const;
    QString currentServerUrl() const;
    QString teamId() const;
    QString loginUrl() const;
    QString loginLandingPage() const;
    bool isConnected() const;
    bool isConnectedForced() const;
    bool isValidAuthCode(const QString& authCode) const;
    void deleteAllPresentations() const;
    void cancelAllQueuedPresentations() const;
    std::optional<QVariantMap> getProfilesForUser(const QString& authCode,
                                                  std::optional<TavrinError>* error = nullptr) const;
    QString updateActionForClient() const;
    QString updateActionForClientWithVersion(const QString& version, bool isUSBMode) const;
    QString clientVersion() const;
    QString flexibleAPIVersion() const;
    bool submitUsageData(const QString& usageData, std::optional<TavrinError>* error = nullptr) const;

    // Outcome in the error; on success the results are in metaData().
    void authenticateUser(const QString& userName, const QString& password, std::optional<TavrinError>* error);
    void authenticateUserWithAccessToken(const QString& accessToken, std::optional<TavrinError>* error);
    std::optional<QVariantMap> metaData() const;

    // Returns at once; the completion runs exactly once, on a thread of the
    // proxy's reply queue: with the service's answer, or with NO and
    // "uploader unavailable" when the connection fails. A reply still pending
    // when the proxy is destroyed is abandoned and its completion not called.
    void uploadFiles(const QVariantList& files, const QVariantMap& uploadAttributes, UploadCompletion completion);

private:
    std::optional<QVariantList> callWaitingForReply(const QString& operation, const QVariantList& arguments) const;
    QString stringReply(const QString& operation, const QVariantList& arguments = {}) const;
    bool boolReply(const QString& operation, bool whenNoReply, const QVariantList& arguments = {}) const;
    void authenticate(const QString& operation, const QVariantList& arguments, std::optional<TavrinError>* error);
    static std::optional<TavrinError> authenticationOutcome(const std::optional<TavrinError>& replyError, bool hasAuthCode);
    // The upload's reply, or nothing when the call failed or was abandoned.
    std::optional<QVariantList> awaitUploadReply(IpcSocket& socket, bool* abandoned);

    QString m_socketPath;
    std::chrono::milliseconds m_limit;
    QThreadPool m_communicationQueue;
    QThreadPool m_replyQueue;
    mutable std::mutex m_metaDataMutex;
    std::optional<QVariantMap> m_metaData;
    std::mutex m_pendingMutex;
    std::set<IpcSocket*> m_pendingUploads;
    bool m_quitting = false;
};
