#pragma once

#include "FileUploadInfo.h"
#include "JobHandle.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class JobSpool;
class QFile;
class ZQEnterpriseControllerProtocol;

// The upload engine: brings each queued job to the point where the server
// knows it, asks the server what to do with it, sends its files in chunks and
// moves it to the finished spool.
class JobUploader
{
public:
    static constexpr int abortUploadError = 148;
    static constexpr int noSuchFileError = 113;

    JobUploader(ZQEnterpriseControllerProtocol& server, JobSpool& queueSpool, JobSpool* finishedSpool,
                int attemptsPerChunk, int attemptsBeforeRedirection, int defaultChunkSize, int pause,
                int maxChunkSize);
    virtual ~JobUploader() = default;
    JobUploader(const JobUploader&) = delete;
    JobUploader& operator=(const JobUploader&) = delete;

    // Scans the queue until a scan finds it empty, backing off while no job progresses.
    void uploadJobs(bool stopAfterOneScan);
    bool performActionForUploaderAction(const QString& action, JobHandle& job);

    virtual bool uploadJob(JobHandle& job);
    virtual bool completeJobFile(JobHandle& job, int& errorCode);
    virtual void logFileUploadAttemptFailed(int attempt, int64_t offset, int64_t length, const FileUploadInfo& file);
    virtual int64_t readFile(QFile& stream);
    // Seconds not slept: more than 0 when wakeUp cut the pause short.
    virtual int sleep(int seconds);

    QString completeJobFileValidateEndpoint(JobHandle& job);
    QString completeJobFileValidateAuthCode(JobHandle& job);
    QString completeJobFileValidatePresentationId(JobHandle& job);
    bool completeJobFileValidateFiles(JobHandle& job);

    bool uploadFile(const FileUploadInfo& file, bool& abort);
    void adjustChunkSize();

    // Written by the service while the transfer runs.
    void setCPUUsage(float own, float others);
    // Cuts the current or the next pause short.
    void wakeUp();

    int currentChunkSize() const { return m_currentChunkSize; }
    int baseChunkSize() const { return m_baseChunkSize; }
    int maxChunkSize() const { return m_maxChunkSize; }

    // Applies the server's answer for a job of the finished spool.
    static void handleFinishedJob(ZQEnterpriseControllerProtocol& server, JobSpool& queueSpool,
                                  JobSpool& finishedSpool, JobHandle& job);
    // Deletes a job's local file only inside the Recordings folder, where the service put it.
    static void deleteLocalFiles(JobHandle& job);

private:
    bool moveToFinished(JobHandle& job);
    bool allocateBuffer();
    void createPresentationFor(JobHandle& job);
    void rewrite(JobHandle& job);

    ZQEnterpriseControllerProtocol& m_server;
    JobSpool& m_queueSpool;
    JobSpool* m_finishedSpool;
    int m_currentChunkSize;
    int m_baseChunkSize;
    std::atomic<float> m_ownCPUUsage{0};
    std::atomic<float> m_otherCPUUsage{0};
    std::unique_ptr<char[]> m_buffer;
    int m_maxChunkSize;
    int m_attemptsPerChunk;
    int m_attemptsBeforeRedirection;
    int m_pause;

    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_wakeRequested = false;
};
