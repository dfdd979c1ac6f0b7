/*
 * Jobs move from the queue spool to the server and then to the finished spool. A scan first fills
 * in what a job lacks (endpoint, auth code, presentation, file ids), saving each gain to the queue
 * file, so a later scan continues from there. The server's answer for the presentation then
 * decides whether the job is uploaded, reset or cancelled. Uploading reads chunks into one shared
 * buffer and adapts their size to successes, failures and CPU load, while the server's own file
 * size decides where to resume. The CPU figures and the wake request are built to be set from
 * another thread.
 */
#include "JobUploader.h"

#include "FilePaths.h"
#include "JobSpool.h"
#include "ZQEnterpriseControllerProtocol.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <new>

namespace {
// In seconds: the ceiling for the doubling pause in uploadJobs.
constexpr int longestPause = 3600;
constexpr int successesBeforeGrowth = 8;
// An exclusive bound: 4097 is still halved after a failed send, to 2048, but 4096 is not.
constexpr int smallestFailureHalving = 4096;
// An inclusive bound: 2049 is still halved under load, to 1024, but 2048 is not.
constexpr int smallestLoadHalving = 2049;
const QString currentJobVersion = QStringLiteral("2.0.0");
const QString defaultProfileId = QStringLiteral("-1");

// A missing or unreadable file and a folder count as 0 bytes, the same as an empty file.
int64_t localFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable() ? info.size() : 0;
}

// Canonical paths resolve ".." and symbolic links, so a path that merely starts with the folder's
// text does not pass. They are empty for a missing entry, which therefore never lies inside. The
// added slash keeps a sibling such as "Recordings2" from matching "Recordings".
bool liesInside(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + u'/');
}
} // namespace

// Members are initialised in the order of their declaration: the current size comes before the
// base size, which copies it, and before the maximum, which is why the clamp uses the parameter
// and not the member. The pause is at least 1, because doubling 0 would never back off.
JobUploader::JobUploader(ZQEnterpriseControllerProtocol& server, JobSpool& queueSpool, JobSpool* finishedSpool,
                         int attemptsPerChunk, int attemptsBeforeRedirection, int defaultChunkSize, int pause,
                         int maxChunkSize)
    : m_server(server),
      m_queueSpool(queueSpool),
      m_finishedSpool(finishedSpool),
      // A default above the maximum would break the buffer's invariant: it is clamped.
      m_currentChunkSize(std::clamp(defaultChunkSize, 1, std::max(maxChunkSize, 1))),
      m_baseChunkSize(m_currentChunkSize),
      m_maxChunkSize(std::max(maxChunkSize, 1)),
      m_attemptsPerChunk(std::max(attemptsPerChunk, 1)),
      m_attemptsBeforeRedirection(attemptsBeforeRedirection),
      m_pause(std::max(pause, 1))
{
}

void JobUploader::uploadJobs(bool stopAfterOneScan)
{
    int pause = m_pause;
    std::vector<std::unique_ptr<JobHandle>> jobs;
    m_queueSpool.getCurrentJobs(jobs);
    while (!jobs.empty()) {
        int progressed = 0;
        for (const auto& job : jobs) {
            int errorCode = 0;
            // A job that cannot be completed yet does not count as progress. One that was refused
            // for good is already out of the queue and is skipped here too.
            if (!job->isComplete() && !completeJobFile(*job, errorCode))
                continue;
            const QString action = m_server.uploaderActionForPresentation(job->valueForTag(QStringLiteral("presentationId")),
                                                                          job->valueForTag(QStringLiteral("authCode")));
            if (performActionForUploaderAction(action, *job))
                ++progressed;
        }
        if (stopAfterOneScan)
            return;
        // After progress the queue is scanned again without a pause. Without it the pause doubles,
        // from 5 to 10 to 20 seconds and so on, until a wake-up or progress sets it back.
        if (progressed > 0) {
            pause = m_pause;
        } else if (sleep(pause) > 0) {
            pause = m_pause;
        } else {
            pause = std::min(pause * 2, longestPause);
        }
        jobs.clear();
        m_queueSpool.getCurrentJobs(jobs);
    }
}

bool JobUploader::performActionForUploaderAction(const QString& action, JobHandle& job)
{
    // Both steps must succeed; otherwise the job stays queued and a later scan tries again.
    if (action == QStringLiteral("HoldOnToIt"))
        return uploadJob(job) && moveToFinished(job);
    if (action == QStringLiteral("Reupload")) {
        job.resetJob();
        m_queueSpool.updateJob(job);
        return true;
    }
    if (action == QStringLiteral("DeleteIt")) {
        // Set before the move, because the finished spool is given this same job. The local files
        // stay until handleFinishedJob gets the same answer.
        job.setCancelled(true);
        return moveToFinished(job);
    }
    return false;
}

// Adding comes before removing, so a stop in between leaves the job in both spools rather than in
// neither. A null finished spool is allowed: the job then just leaves the queue.
bool JobUploader::moveToFinished(JobHandle& job)
{
    // Without a finished copy the queue file stays, so that no job is lost.
    if (m_finishedSpool && !m_finishedSpool->addJob(job.job()))
        return false;
    m_queueSpool.removeJob(job);
    return true;
}

// One incomplete file does not keep the following ones from being sent, but it makes the result
// false, so the job stays queued. A job without files counts as uploaded.
bool JobUploader::uploadJob(JobHandle& job)
{
    m_server.setServerURL(job.valueForTag(QStringLiteral("endpoint")));
    m_server.setAuthCode(job.valueForTag(QStringLiteral("authCode")));
    bool allComplete = true;
    for (int i = 0; i < job.numberOfFiles(); ++i) {
        bool abort = false;
        const bool complete = uploadFile(job.getFileInfo(i), abort);
        // An abort counts as done: the remaining files are skipped and the job leaves the queue,
        // instead of being tried again in each scan.
        if (abort)
            return true;
        allComplete = allComplete && complete;
    }
    return allComplete;
}

void JobUploader::rewrite(JobHandle& job)
{
    m_queueSpool.updateJob(job);
}

bool JobUploader::completeJobFile(JobHandle& job, int& errorCode)
{
    // Upgrading comes first, so that the checks below read the tags it leaves.
    if (m_server.versionCompare(job.valueForTag(QStringLiteral("version")), currentJobVersion) == -1)
        m_queueSpool.upgradeJob(job);
    bool result = false;
    const QString endpoint = completeJobFileValidateEndpoint(job);
    const QString authCode = endpoint.isEmpty() ? QString() : completeJobFileValidateAuthCode(job);
    if (!endpoint.isEmpty() && !authCode.isEmpty()) {
        m_server.setServerURL(endpoint);
        m_server.setAuthCode(authCode);
        if (!completeJobFileValidatePresentationId(job).isEmpty()) {
            result = completeJobFileValidateFiles(job);
            // Filled in only once a presentation exists, and even when some file still has no id.
            if (job.valueForTag(QStringLiteral("profileId")).isEmpty()) {
                job.setValueForTag(QStringLiteral("profileId"), defaultProfileId);
                rewrite(job);
            }
        }
    }
    errorCode = m_server.errorCode();
    if (errorCode == 111)
        errorCode = 0;
    return result;
}

// The validation steps share one pattern: a stored value is used as it is, and a fetched one is
// saved at once, so a failure further on does not repeat the call in the next scan. An empty
// result stops the chain.
QString JobUploader::completeJobFileValidateEndpoint(JobHandle& job)
{
    QString endpoint = job.valueForTag(QStringLiteral("endpoint"));
    if (!endpoint.isEmpty())
        return endpoint;
    endpoint = m_server.getSecureEndpoint();
    if (!endpoint.isEmpty()) {
        job.setValueForTag(QStringLiteral("endpoint"), endpoint);
        rewrite(job);
    }
    return endpoint;
}

QString JobUploader::completeJobFileValidateAuthCode(JobHandle& job)
{
    QString authCode = job.valueForTag(QStringLiteral("authCode"));
    if (!authCode.isEmpty())
        return authCode;
    authCode = m_server.authenticateUserAnonymously(job.valueForTag(QStringLiteral("presenterName")),
                                                    job.valueForTag(QStringLiteral("presenterEmail")));
    if (!authCode.isEmpty()) {
        job.setValueForTag(QStringLiteral("authCode"), authCode);
        rewrite(job);
    }
    return authCode;
}

QString JobUploader::completeJobFileValidatePresentationId(JobHandle& job)
{
    QString presentationId = job.valueForTag(QStringLiteral("presentationId"));
    if (!presentationId.isEmpty())
        return presentationId;
    presentationId = m_server.createPresentation(
        job.valueForTag(QStringLiteral("profileId")), job.valueForTag(QStringLiteral("folderHash")),
        job.valueForTag(QStringLiteral("transcriptionOption")), job.getValuesForTag(QStringLiteral("metadata")),
        job.numberOfFiles(), job.valueForTag(QStringLiteral("diagnostics")));
    // Kept in a local, because the second createPresentation below can change the server's error
    // code.
    const int errorCode = m_server.errorCode();
    if (errorCode == 166) {
        qInfo("uploader: the server refused the presentation for good (166); its job and files are removed");
        // The empty return stops completeJobFile before it writes the job again, so the removed
        // queue file is not rewritten.
        deleteLocalFiles(job);
        m_queueSpool.removeJob(job);
        return QString();
    }
    // The second try passes the default profile alone; folder, metadata and the other tags are
    // left out.
    if (errorCode == 2 || errorCode == 3)
        presentationId = m_server.createPresentation(m_server.getDefaultProfileId());
    if (!presentationId.isEmpty()) {
        job.setValueForTag(QStringLiteral("presentationId"), presentationId);
        rewrite(job);
    }
    return presentationId;
}

bool JobUploader::completeJobFileValidateFiles(JobHandle& job)
{
    const QString presentationId = job.valueForTag(QStringLiteral("presentationId"));
    // A job without files never becomes complete here.
    bool allKnown = job.numberOfFiles() > 0;
    for (int i = 0; i < job.numberOfFiles(); ++i) {
        const FileUploadInfo file = job.getFileInfo(i);
        if (!file.fileId().isEmpty())
            continue;
        const FileUploadInfo created =
            m_server.createFile(file.path(), presentationId, localFileSize(file.path()), file.type(), file.order(),
                                file.width(), file.height(), file.duration());
        // A refused file does not stop the loop. The others still get their ids, and the next scan
        // asks only for those that lack one.
        if (created.fileId().isEmpty()) {
            allKnown = false;
            continue;
        }
        job.setFileInfo(i, FileUploadInfo(file.path(), created.fileId(), file.type(), file.order(), file.width(),
                                          file.height(), file.duration()));
        // Saved after each file, so that an interruption does not create the same file on the
        // server twice.
        rewrite(job);
    }
    return allKnown;
}

// Does nothing by default; a subclass can record the failure. uploadFile reads the server's error
// code after this call, so an override must not change it.
void JobUploader::logFileUploadAttemptFailed(int, int64_t, int64_t, const FileUploadInfo&) {}

// The buffer holds m_maxChunkSize bytes, so the current size must never exceed that, and
// allocateBuffer must have succeeded before. The end of the file gives 0 and a read error -1;
// uploadFile stops on both.
int64_t JobUploader::readFile(QFile& stream)
{
    return stream.read(m_buffer.get(), m_currentChunkSize);
}

int JobUploader::sleep(int seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::unique_lock lock(m_wakeMutex);
    const bool woken = m_wakeCondition.wait_until(lock, deadline, [this] { return m_wakeRequested; });
    // Cleared under the lock, so that one request shortens one pause only.
    m_wakeRequested = false;
    if (!woken)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now()).count();
    // A request can arrive just as the deadline passes. At least 1 is returned, since 0 would tell
    // uploadJobs that nobody woke it.
    return int(std::max<decltype(left)>(left, 1));
}

void JobUploader::wakeUp()
{
    {
        // Setting the flag under the lock keeps a request from slipping in between the waiter's
        // check and its wait. Without a waiter the flag stays set for the next pause.
        std::lock_guard lock(m_wakeMutex);
        m_wakeRequested = true;
    }
    m_wakeCondition.notify_all();
}

void JobUploader::setCPUUsage(float own, float others)
{
    m_ownCPUUsage = own;
    m_otherCPUUsage = others;
}

// The buffer is allocated once and kept for later files. When memory is short the maximum is
// halved and the other sizes follow: with a maximum of 8000 and a base of 5000, one failure makes
// both 4000.
bool JobUploader::allocateBuffer()
{
    while (!m_buffer) {
        m_buffer.reset(new (std::nothrow) char[std::size_t(m_maxChunkSize)]);
        if (m_buffer)
            break;
        if (m_maxChunkSize < 2)
            return false;
        m_maxChunkSize /= 2;
        m_baseChunkSize = std::min(m_baseChunkSize, m_maxChunkSize);
        m_currentChunkSize = std::min(m_currentChunkSize, m_maxChunkSize);
    }
    return true;
}

// Below 50 the base size returns at once. Otherwise a loaded computer halves only the current
// size, one step per chunk: 8192, 4096, 2048. At exactly 80 neither halving applies and the size
// stays.
void JobUploader::adjustChunkSize()
{
    const float others = m_otherCPUUsage;
    const float own = m_ownCPUUsage;
    if (others < 50)
        m_currentChunkSize = m_baseChunkSize;
    else if (others < 80 && m_currentChunkSize >= smallestLoadHalving && own > 10)
        m_currentChunkSize /= 2;
    else if (others > 80 && m_currentChunkSize >= smallestLoadHalving && own > 5)
        m_currentChunkSize /= 2;
}

bool JobUploader::uploadFile(const FileUploadInfo& file, bool& abort)
{
    abort = false;
    const int64_t local = localFileSize(file.path());
    const std::unique_ptr<QFile> stream = file.createFileStream();
    if (!stream || !allocateBuffer())
        return false;
    // adjustChunkSize runs only after a read, so without this the first read would keep the size
    // that an earlier file was slowed down to.
    if (m_otherCPUUsage < 50)
        m_currentChunkSize = m_baseChunkSize;

    int64_t offset = m_server.getCurrentFileSize(file.fileId());
    // Set before the abort check, so that an aborted file the server already holds in full is
    // still reported as complete.
    bool complete = offset >= local;
    if (m_server.errorCode() == abortUploadError) {
        abort = true;
        return complete;
    }
    if (offset < 0 || !stream->seek(offset))
        return false;

    int64_t seen = offset;
    int successes = 0;
    for (;;) {
        int64_t length = readFile(*stream);
        if (length <= 0)
            return complete;
        // Affects the next read; the chunk already in the buffer keeps its length.
        adjustChunkSize();
        bool reposition = false;
        for (int attempt = 1;; ++attempt) {
            bool sendThisAttempt = true;
            // After a failure the server is asked what it holds, since it may have stored the
            // bytes although the call failed.
            if (attempt > 1) {
                const int64_t held = m_server.getCurrentFileSize(file.fileId());
                if (m_server.errorCode() == abortUploadError) {
                    abort = true;
                    return complete;
                }
                if (held > offset) {
                    seen = held;
                    complete = complete || held == local;
                    // A server holding part of this chunk resumes at its size, not past it.
                    if (held < offset + length) {
                        // With offset 0, length 4000 and 1000 bytes held, the length becomes 1000,
                        // and the next read starts there.
                        length = held - offset;
                        reposition = true;
                    }
                    break;
                }
                if (held < offset) {
                    seen = held;
                    // Sending would leave a gap in the server's file. The attempt is used up by
                    // asking alone, and a later one sends if the size has caught up.
                    sendThisAttempt = false;
                }
            }
            if (sendThisAttempt) {
                bool serverComplete = false;
                if (m_server.fileAppendData(file.fileId(), offset, m_buffer.get(), length, serverComplete)) {
                    complete = complete || serverComplete;
                    // Successes add up across chunks, and a failed send starts the count again.
                    if (++successes == successesBeforeGrowth) {
                        m_baseChunkSize = std::min(m_baseChunkSize * 2, m_maxChunkSize);
                        m_currentChunkSize = m_baseChunkSize;
                        successes = 0;
                    }
                    break;
                }
                logFileUploadAttemptFailed(attempt, offset, length, file);
                const int errorCode = m_server.errorCode();
                if (errorCode == abortUploadError) {
                    abort = true;
                    return complete;
                }
                // Retrying is pointless for a file the server does not know, but the job goes on
                // with its next file.
                if (errorCode == noSuchFileError)
                    return complete;
                successes = 0;
                // Halved only while load has not already made the chunks smaller. A failed 10000
                // is retried as its first 5000 bytes at the same offset, which the buffer still
                // holds.
                if (m_currentChunkSize > smallestFailureHalving && m_currentChunkSize == m_baseChunkSize) {
                    m_currentChunkSize /= 2;
                    m_baseChunkSize /= 2;
                    length /= 2;
                    reposition = true;
                }
            }
            if (attempt >= m_attemptsPerChunk)
                return complete;
        }
        const int64_t next = offset + length;
        // The server may hold more than this chunk, so the larger position counts. The stream is
        // moved when the chunk was shortened or overtaken: after 5000 of 10000 read bytes it must
        // go back to 5000.
        offset = std::max(next, seen);
        if ((reposition || next < seen) && !stream->seek(offset))
            return false;
    }
}

void JobUploader::deleteLocalFiles(JobHandle& job)
{
    const QString recordings = FilePaths::recordingsDirectory();
    for (int i = 0; i < job.numberOfFiles(); ++i) {
        // Paths come from the job, so each is checked before its file is removed.
        const QString path = job.getFileInfo(i).path();
        if (liesInside(path, recordings))
            QFile::remove(path);
    }
}

// Any other answer leaves the job in the finished spool. For a new upload the job is added to the
// queue first and removed only if that worked, so it is not lost.
void JobUploader::handleFinishedJob(ZQEnterpriseControllerProtocol& server, JobSpool& queueSpool,
                                    JobSpool& finishedSpool, JobHandle& job)
{
    // A job of a version that knew no answers goes back to be uploaded anew.
    const QString action = job.valueForTag(QStringLiteral("version")).isEmpty()
                               ? QStringLiteral("Reupload")
                               : server.uploaderActionForPresentation(job.valueForTag(QStringLiteral("presentationId")),
                                                                      job.valueForTag(QStringLiteral("authCode")));
    if (action == QStringLiteral("DeleteIt")) {
        deleteLocalFiles(job);
        finishedSpool.removeJob(job);
    } else if (action == QStringLiteral("Reupload")) {
        job.resetJob();
        if (queueSpool.addJob(job.job()))
            finishedSpool.removeJob(job);
    }
}
