#pragma once

#include "QVXRESTSignedServer.h"
#include "TavrinError.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class UploaderConfiguration;

// The uploader service's client of the Tavrin server: one method per server
// call, signed, over https. It keeps the current authorisation code and the
// server's list of alternative endpoints, which calls marked for failover walk
// when they fail for transport reasons. Its state is guarded, but a caller
// that sets the code or the address and then calls must own the client:
// workers take a client of their own from the shared one.
class ZQEnterpriseControllerProxy : public QVXRESTSignedServer {
public:
    static constexpr int kChunkNotTakenWhole = 2000;

    explicit ZQEnterpriseControllerProxy(const UploaderConfiguration& configuration);
    // Waits for endpoint-list refreshes still running on their threads.
    ~ZQEnterpriseControllerProxy() override;

    // A client set up like this one (keys, common parameters, attempts,
    // time-out, certificate settings, address, endpoint list) without its
    // authorisation code, so that what its owner sets reaches no other caller.
    std::unique_ptr<ZQEnterpriseControllerProxy> workerClient() const;

    // Authentication: the stored code is replaced by the answer's (or cleared).
    std::optional<QVariantMap> authenticateUser(const QString& userName, const QString& password,
                                                std::optional<TavrinError>* error);
    std::optional<QVariantMap> authenticateUserWithAccessToken(const QString& accessToken,
                                                               std::optional<TavrinError>* error);
    std::optional<QString> anonymouslyAuthenticateUser(const QString& name, const QString& email);
    bool isValidAuthCode(const QString& authCode);

    // Presentations; creating one also writes the response file.
    std::optional<QString> createPresentation(const QString& profileId, const QString& folderHash,
                                              const QString& transcriptionOption, const QVariantMap& metadata,
                                              int numFiles, const QString& diagnostics);
    std::optional<QString> createPresentationWithProfileId(const QString& profileId);
    bool presentationExists(const QString& presentationId, const QString& authCode);
    bool presentationIsComplete(const QString& presentationId, const QString& authCode);
    std::optional<QString> uploaderActionForPresentation(const QString& presentationId, const QString& authCode);
    std::optional<QString> cancelPresentation(const QString& presentationId, const QString& authCode);

    // Files.
    std::optional<QString> createFileNamed(const QString& fileName, int type, qint64 size,
                                           const QString& presentationId, int fileSequence, int fileWidth,
                                           int fileHeight, int fileDuration);
    // True when the server took the whole chunk; repeats short takes and busy answers.
    bool appendData(const QByteArray& data, const QString& fileId, qint64 offset, bool& isComplete);
    qint64 currentSizeOfFile(const QString& fileId);

    // Profiles, endpoints, information.
    std::optional<QVariantMap> getProfilesForUser(const QString& authCode, const QVariantMap& options,
                                                  std::optional<TavrinError>* error);
    std::optional<QString> getSecureEndpoint();
    QVariantList getAllEndpoints();
    bool isAlive();
    bool isAliveWithTimeOut(int seconds);
    bool isAliveForced();
    std::optional<QString> serverVersion();
    std::optional<QString> clientVersion();
    std::optional<QString> updateActionForClient();
    std::optional<QString> updateActionForClientWithVersion(const QString& recorderVersion, bool isUSBMode);
    std::optional<QString> loginUrl();
    std::optional<QString> loginLandingPage();
    bool submitUsageData(const QString& usageData, std::optional<TavrinError>* error);

    std::optional<QString> authCode() const;
    void setAuthCode(const std::optional<QString>& authCode);
    QString baseurl() const;
    QStringList controllerList() const;

    // Refreshes the endpoint list on a detached thread.
    void updateEndpointListCache();
    void updateEndpointListCacheSynchronous();
    // Moves to the next endpoint of the list, when there is more than one.
    void changeEndpoint();

    std::unique_ptr<QVXRESTResponse> performSecureGetGridCall(const QString& method, const QVariantMap& parameters,
                                                              const QVariantMap& options = {});
    std::unique_ptr<QVXRESTResponse> performSecurePostGridCall(const QString& method, const QVariantMap& parameters);
    std::unique_ptr<QVXRESTResponse> performGridCall(QVXRESTCall& call, const QVariantMap& parameters);

    static QString defaultProfile();
    static std::optional<TavrinError> errorForRestCode(int code, const QString& message);

    // One second by default: repeats of a chunk wait 2 to 6 of these units.
    void setChunkRetryDelayUnit(std::chrono::milliseconds unit) { m_chunkRetryDelayUnit = unit; }
    void setMaxGridCalls(int calls) { m_maxGridCalls = calls; }
    // Where a redirect announced by the server, or the forced walk, records the new server.
    void setConfigurationPath(const QString& path) { m_configurationPath = path; }

private:
    struct WorkerCopy {};
    ZQEnterpriseControllerProxy(const ZQEnterpriseControllerProxy& shared, WorkerCopy);

    std::optional<QVariantMap> authenticate(const QString& method, const QVariantMap& parameters,
                                            std::optional<TavrinError>* error);
    void storeAuthCodeFrom(const QVXRESTResponse* response);
    void addStoredAuthCode(QVariantMap& parameters) const;
    std::optional<QString> infoText(const QString& method, const QString& tag);
    bool alive(const QVariantMap& parameters, const QVariantMap& options);
    std::unique_ptr<QVXRESTResponse> sendChunk(const QByteArray& data, const QString& fileId, qint64 offset);
    void replaceEndpoints(const QStringList& endpoints, const std::optional<QString>& redirect);

    mutable std::mutex m_stateMutex;
    std::optional<QString> m_authCode;
    QStringList m_controllerList;
    QVariantMap m_clientInfo;
    QString m_computerName;
    int m_maxGridCalls = 4;
    int m_numberOfAliveTeamMembers = 0;
    std::chrono::milliseconds m_chunkRetryDelayUnit{1000};
    QString m_configurationPath;
    std::mutex m_refreshMutex;
    std::condition_variable m_refreshDone;
    int m_refreshes = 0;
};
