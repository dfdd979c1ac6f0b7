#pragma once

#include "CPUMonitor.h"
#include "IpcServer.h"
#include "JobSpool.h"
#include "TavrinError.h"
#include "UploaderConfiguration.h"
#include "ZQEnterpriseControllerEngineProxy.h"
#include "ZQEnterpriseControllerProxy.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class JobUploader;

// The uploader service: serves the channel's operations through its server
// client, keeps the two job spools, runs the upload engine on the upload
// thread and the finished-jobs check on a second thread, and ends after a turn
// in which neither thread was busy. Every engine run, and the upload call that
// completes a job, works with a client of its own taken from the shared one,
// so that no caller's authorisation code or address reaches another's calls.
class Uploader
{
public:
    static constexpr int defaultTurnSeconds = 600;
    static constexpr int cpuSamplingSeconds = 15;
    static constexpr int finishedJobsCheckSeconds = 300;
    // How long an ending service waits for the calls it has taken to be answered.
    static constexpr int callPatienceSeconds = 30;

    explicit Uploader(const UploaderConfiguration& configuration);
    ~Uploader();
    Uploader(const Uploader&) = delete;
    Uploader& operator=(const Uploader&) = delete;

    // Why the service must not start: a folder it empties or uploads from
    // that is not root's alone, so others could plant names in it. Missing
    // folders are made first.
    static std::optional<QString> unsafeFolder(const UploaderConfiguration& configuration);

    // Serves on the listening socket until a turn ends with both threads idle.
    void run(int listeningDescriptor);

    IpcServer::Answer handle(const IpcPeer& peer, const QString& operation, const QVariantList& arguments);

    // The operations, without the channel.
    std::optional<QVariantMap> newTavrinAuthenticateUser(const QString& user, const QString& password,
                                                         std::optional<TavrinError>* error);
    std::optional<QVariantMap> newTavrinAuthenticateUserWithAccessToken(const QString& token,
                                                                        std::optional<TavrinError>* error);
    std::optional<QVariantMap> getProfilesForUser(const QString& authCode, std::optional<TavrinError>* error);
    std::optional<QString> serverConnectedTo();
    bool isConnected();
    bool isConnectedForced();
    bool submitUsageData(const QString& usageData, std::optional<TavrinError>* error);
    QString baseUrl() const;
    bool isValidAuthCode(const QString& authCode);
    void deleteAllPresentations();
    void cancelAllQueuedPresentations();
    // The caller's user must own the files, unless it is root.
    bool newTavrinUploadFiles(const QVariantList& files, const QVariantMap& attributes, uid_t caller,
                              std::optional<TavrinError>* error);
    void updateAllEndpoints();
    void changeServerUrl(const std::optional<QString>& address, bool ignoreCertificateErrors);
    std::optional<QString> clientVersion();
    std::optional<QString> updateActionForClient();
    std::optional<QString> updateActionForClientWithVersion(const QString& version, bool isUSBMode);
    std::optional<QString> teamId() const;
    std::optional<QString> loginUrl();
    std::optional<QString> loginLandingPage();
    std::optional<QString> flexibleAPIVersion() const;

    // Moves the files into the Recordings folder; nothing moves unless every
    // file is acceptable and every move succeeds.
    QVariantList copyFilesToRecordingsDirectory(const QVariantList& files, uid_t caller, bool& success);

    void controlUploadThread();
    void checkCompletedJobsThread();
    bool isUploadThreadBusy();
    bool isCheckCompletedJobsThreadBusy();
    void myUsage(float own, float others);

private:
    std::unique_ptr<ZQEnterpriseControllerEngineProxy> workerServer() const;
    std::unique_ptr<JobUploader> makeEngine(ZQEnterpriseControllerProtocol& server);
    void runUploadEngineOnce();
    bool reachable() const;
    static QString hostOf(const QString& address);
    void startThread(void (Uploader::*entry)());
    bool waitForStop(int seconds);

    ZQEnterpriseControllerProxy m_Server;
    std::optional<QString> m_uploaderVersion;
    QString m_QueueDirectory;
    QString m_FileDirectory;
    QString m_FinishedDirectory;
    std::mutex m_UploadThreadLock;
    std::mutex m_CheckCompletedJobsThreadLock;
    std::unique_ptr<CPUMonitor> m_Monitor;
    int m_NumberOfAttemptsPerChunk;
    int m_NumberOfAttemptsBeforeRedirection;
    int m_DefaultChunkSize;
    int m_MaxChunkSize;
    int m_PauseTime;
    int m_turnSeconds;
    bool m_UploadDisabled;
    JobSpool m_jobSpool;
    JobSpool m_finishedJobSpool;

    std::mutex m_engineMutex;
    JobUploader* m_JobUploader = nullptr;
    std::atomic<bool> m_uploadRequested{false};
    std::atomic<int> m_runningThreads{0};

    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopping = false;
};
