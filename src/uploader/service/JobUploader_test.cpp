/*
 * The upload engine runs here against a server kept in memory and real spool folders below a
 * temporary root. Each test scripts the server's behaviour through its fault function, action or
 * error fields, drives one engine method and then compares the recorded appends, the bytes the
 * server holds or the files left in the folders. The fixture owns the server and both spools,
 * while engines are built per test or per case, so that chunk sizes start afresh. Pauses are
 * recorded instead of slept through.
 */
#include "JobUploader.h"

#include "FilePaths.h"
#include "JobSpool.h"
#include "VersionCompare.h"
#include "ZQEnterpriseControllerProtocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// A server that keeps uploaded bytes in memory and can be told to refuse
// chunks; it stands in for the network where the exact chunk sizes matter.
class MemoryServer final : public ZQEnterpriseControllerProtocol
{
public:
    // One entry per send attempt, refused ones included, so tests can count retries.
    struct Append {
        int64_t offset;
        int64_t length;
    };
    // Answers an error code for an append, 0 to take it.
    std::function<int(MemoryServer&, const Append&)> fault;
    // Reading a size already creates an empty entry, so a fault function finds the file here once
    // uploadFile has asked for its size.
    std::map<QString, QByteArray> held;
    // Decides when an append completes the file, and its entry count gives the next file id.
    std::map<QString, int64_t> declaredSize;
    std::vector<Append> appends;
    QString action = QStringLiteral("HoldOnToIt");
    // Affects only the full createPresentation; the call with the profile alone always succeeds,
    // which lets the fallback be tested.
    int createPresentationError = 0;
    int createdPresentations = 0;

    bool fileAppendData(const QString& fileId, int64_t offset, const char* data, int64_t size,
                        bool& isComplete) override
    {
        const Append append{offset, size};
        // Recorded before the fault function runs, so that function sees a count of 1 during the
        // first attempt.
        appends.push_back(append);
        m_error = fault ? fault(*this, append) : 0;
        QByteArray& bytes = held[fileId];
        // Checked after the fault function, which may have changed the held bytes. An append
        // anywhere but at the end is refused, so a wrong offset in the engine shows up as a failed
        // send.
        if (m_error == 0 && offset != bytes.size())
            m_error = 119;
        if (m_error != 0)
            return false;
        bytes.append(data, qsizetype(size));
        isComplete = bytes.size() == declaredSize[fileId];
        return true;
    }
    int64_t getCurrentFileSize(const QString& fileId) override
    {
        // Asking for the size clears the error of a failed append, so uploadFile does not take an
        // old code for a new one.
        m_error = 0;
        return held[fileId].size();
    }
    void setAuthCode(const QString&) override {}
    void setServerURL(const QString&) override {}
    QString serverURL() override { return {}; }
    QString createPresentation(const QString&) override
    {
        m_error = 0;
        return QStringLiteral("default-profile-presentation");
    }
    QString createPresentation(const QString&, const QString&, const QString&, const QMap<QString, QString>&, int,
                               const QString&) override
    {
        ++createdPresentations;
        m_error = createPresentationError;
        return m_error ? QString() : QStringLiteral("presentation-1");
    }
    bool presentationExists(const QString&, const QString&) override { return true; }
    QString authenticateUserAnonymously(const QString&, const QString&) override { return QStringLiteral("guest"); }
    QString getDefaultProfileId() override { return QStringLiteral("-1"); }
    FileUploadInfo createFile(const QString& fileName, const QString&, int64_t size, int type, int sequence, int width,
                              int height, int duration) override
    {
        m_error = 0;
        // The count is taken before the entry is added, so the first file is "file-0" and the
        // second "file-1".
        const QString id = QStringLiteral("file-%1").arg(declaredSize.size());
        declaredSize[id] = size;
        return FileUploadInfo(fileName, id, type, sequence, width, height, duration);
    }
    QString getSecureEndpoint() override { return QStringLiteral("endpoint.test"); }
    void changeEndpoint() override {}
    bool isAlive() override { return true; }
    int errorCode() override { return m_error; }
    void clearErrorCode() override { m_error = 0; }
    QString uploaderActionForPresentation(const QString&, const QString&) override { return action; }
    QString uploaderVersion() override { return QStringLiteral("1.0.0"); }
    // Uses the program's own comparison, so whether a job gets upgraded is decided by its real
    // version tag.
    int versionCompare(const QString& a, const QString& b) override { return VersionCompare::compareToVersion(a, b); }
    QString serverVersion() override { return {}; }
    QString clientVersion() override { return {}; }

    std::vector<int64_t> lengths() const
    {
        std::vector<int64_t> result;
        for (const Append& append : appends)
            result.push_back(append.length);
        return result;
    }

private:
    int m_error = 0;
};

// Records the engine's pauses instead of sleeping; empties the queue after a set number.
class PauseRecordingUploader : public JobUploader
{
public:
    using JobUploader::JobUploader;
    std::vector<int> pauses;
    std::function<void()> onPause;
    int sleep(int seconds) override
    {
        // Stored before the callback, which can therefore count the current pause as well.
        pauses.push_back(seconds);
        if (onPause)
            onPause();
        // 0 means that the pause ran its full length, so the engine keeps doubling.
        return 0;
    }
};

// The second term breaks the 256-byte period of the first: byte 0 is 0 but byte 256 is 1. A chunk
// stored 256 bytes off therefore does not compare equal.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

class JobUploaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Set before any folder path is asked for, to keep the test's files below the temporary
        // root and away from the user's home.
        for (const char* name : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            qputenv(name, m_root.path().toUtf8());
        for (const QString& folder : {queueFolder(), finishedFolder(), FilePaths::recordingsDirectory()})
            QDir().mkpath(folder);
    }

    QString queueFolder() const { return m_root.filePath(QStringLiteral("queue")); }
    QString finishedFolder() const { return m_root.filePath(QStringLiteral("finished")); }

    QString recordingWith(const QByteArray& content)
    {
        // The counter gives each recording its own name within a test.
        const QString path = FilePaths::recordingsDirectory() + QStringLiteral("/temp_%1.mp4").arg(++m_files);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The local QFile is closed on return, so the content is on disk before the caller reads
        // it.
        return path;
    }

    // A file the server knows, of the given content.
    FileUploadInfo knownFile(const QByteArray& content)
    {
        const QString path = recordingWith(content);
        // The declared size equals the content's, so the server reports completion exactly at the
        // last byte.
        return m_server.createFile(path, QStringLiteral("p"), content.size(), 0, 1, 0, 0, 0);
    }

    // The two fixed fives are the attempts before redirection and the first pause in seconds.
    // Sizes adapted by one engine do not carry over to the next.
    std::unique_ptr<JobUploader> engine(int defaultChunk, int maxChunk, int attempts = 5)
    {
        return std::make_unique<JobUploader>(m_server, m_queue, &m_finished, attempts, 5, defaultChunk, 5, maxChunk);
    }

    // The job has an auth code and a current version but no endpoint, presentation or file ids, so
    // it passes through the validation chain first. Extra tags replace defaults of the same name.
    void queueJob(int files, const QVariantMap& extraTags = {})
    {
        QVariantMap tags{{QStringLiteral("authCode"), QStringLiteral("code")},
                         {QStringLiteral("version"), QStringLiteral("2.0.0")}};
        tags.insert(extraTags);
        QList<QVariantMap> list;
        // The sizes differ by one byte (3000, 3001 and so on), so mixed-up files would be noticed.
        for (int i = 0; i < files; ++i)
            list.append({{QStringLiteral("path"), recordingWith(patterned(3000 + i))},
                         {QStringLiteral("type"), 0},
                         {QStringLiteral("order"), i}});
        UploadJob job(tags, list);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(m_queue.addJob(job));
    }

    int jobsIn(const QString& folder) const
    {
        return int(QDir(folder).entryList({QStringLiteral("upload*.xml")}, QDir::Files).size());
    }

    // Declared before the spools, whose initialisers build their folder names from it. The spools
    // are constructed before SetUp creates those folders.
    QTemporaryDir m_root;
    MemoryServer m_server;
    JobSpool m_queue{queueFolder()};
    JobSpool m_finished{finishedFolder()};
    int m_files = 0;
};

// Spells out expected lengths as runs: {2, 8192}, {1, 4096} becomes 8192, 8192, 4096.
std::vector<int64_t> repeated(std::initializer_list<std::pair<int, int64_t>> runs)
{
    std::vector<int64_t> result;
    for (const auto& [count, length] : runs)
        result.insert(result.end(), count, length);
    return result;
}
} // namespace

TEST_F(JobUploaderTest, ChunksGrowAfterEightSuccessesUpToTheMaximum)
{
    // The size fits the expected growth exactly: eight chunks of 1000, eight of 2000, then 4000 as
    // the maximum, with 500 left for a short last chunk.
    const QByteArray content = patterned(8 * 1000 + 8 * 2000 + 3 * 4000 + 500);
    const FileUploadInfo file = knownFile(content);
    // Starts as true to show that uploadFile resets it.
    bool abort = true;
    EXPECT_TRUE(engine(1000, 4000)->uploadFile(file, abort));
    EXPECT_FALSE(abort);
    EXPECT_EQ(m_server.lengths(), repeated({{8, 1000}, {8, 2000}, {3, 4000}, {1, 500}}));
    EXPECT_EQ(m_server.held[file.fileId()], content);
}

TEST_F(JobUploaderTest, FailedSendHalvesTheChunkAtTheSameOffset)
{
    const QByteArray content = patterned(20000);
    const FileUploadInfo file = knownFile(content);
    // Only the first attempt fails. The engine then sends the first 5000 of the 10000 bytes it
    // read and must move the stream back for the next read; otherwise bytes 5000 to 9999 would be
    // missing.
    m_server.fault = [](MemoryServer& server, const MemoryServer::Append&) { return server.appends.size() == 1 ? 500 : 0; };
    bool abort = false;
    EXPECT_TRUE(engine(10000, 40000)->uploadFile(file, abort));
    // Fatal, because the lines below index into the list.
    ASSERT_GE(m_server.appends.size(), 4u);
    EXPECT_EQ(m_server.appends[0].offset, 0);
    EXPECT_EQ(m_server.appends[0].length, 10000);
    EXPECT_EQ(m_server.appends[1].offset, 0);
    EXPECT_EQ(m_server.appends[1].length, 5000);
    EXPECT_EQ(m_server.appends[2].offset, 5000);
    EXPECT_EQ(m_server.appends[2].length, 5000);
    EXPECT_EQ(m_server.held[file.fileId()], content);
}

TEST_F(JobUploaderTest, LoadOfOtherProcessesHalvesFollowingReads)
{
    struct Case {
        const char* name;
        float own;
        float others;
        std::vector<int64_t> lengths;
    };
    // All cases send 20480 bytes. Only the busy one shrinks its chunks, and it stops at 2048,
    // which lies below the halving bound. In the others the size stays at 8192 and the last chunk
    // is the remaining 4096.
    const Case cases[] = {
        {"busy computer", 6, 85, repeated({{1, 8192}, {1, 4096}, {4, 2048}})},
        {"others exactly 80", 50, 80, repeated({{2, 8192}, {1, 4096}})},
        {"quiet computer", 50, 40, repeated({{2, 8192}, {1, 4096}})},
        {"own load too small", 4, 85, repeated({{2, 8192}, {1, 4096}})},
    };
    for (const Case& c : cases) {
        // The server lives on across the cases, so the recorded appends are cleared, while each
        // new file gets its own id.
        m_server.appends.clear();
        const QByteArray content = patterned(8192 + 4096 + 4 * 2048);
        const FileUploadInfo file = knownFile(content);
        auto uploader = engine(8192, 8192);
        uploader->setCPUUsage(c.own, c.others);
        bool abort = false;
        EXPECT_TRUE(uploader->uploadFile(file, abort)) << c.name;
        EXPECT_EQ(m_server.lengths(), c.lengths) << c.name;
        EXPECT_EQ(m_server.held[file.fileId()], content) << c.name;
    }
}

TEST_F(JobUploaderTest, ServerAnswersEndOrShortenTheTransfer)
{
    // Here complete is the result of uploadFile, abort its output flag, and appends the number of
    // sends including failed ones.
    struct Case {
        const char* name;
        std::function<int(MemoryServer&, const MemoryServer::Append&)> fault;
        bool complete;
        bool abort;
        std::size_t appends;
    };
    const QByteArray content = patterned(5000);
    const Case cases[] = {
        {"server got everything despite a failure",
         [&](MemoryServer& server, const MemoryServer::Append&) {
             // Stores the whole file and still reports a failure. The engine learns of it only by
             // asking for the size before its second attempt, and therefore sends nothing more.
             server.held.begin()->second = content;
             return 500;
         },
         true, false, 1},
        {"no such file ends at once", [](MemoryServer&, const MemoryServer::Append&) { return 113; }, false, false, 1},
        {"cancelled presentation aborts the job", [](MemoryServer&, const MemoryServer::Append&) { return 148; },
         false, true, 1},
        {"attempts used up", [](MemoryServer&, const MemoryServer::Append&) { return 500; }, false, false, 3},
    };
    for (const Case& c : cases) {
        // Assigned in place, so the fixture's server stays the same object with fresh contents.
        // The fault function has to be set again afterwards.
        m_server = MemoryServer();
        m_server.fault = c.fault;
        const FileUploadInfo file = knownFile(content);
        bool abort = false;
        // Three attempts per chunk, which gives the three sends of the last case. The 113 and 148
        // cases end after one send although attempts are left.
        EXPECT_EQ(engine(10000, 10000, 3)->uploadFile(file, abort), c.complete) << c.name;
        EXPECT_EQ(abort, c.abort) << c.name;
        EXPECT_EQ(m_server.appends.size(), c.appends) << c.name;
    }
}

TEST_F(JobUploaderTest, TransferResumesFromTheSizeTheServerHolds)
{
    const QByteArray content = patterned(10000);
    const FileUploadInfo file = knownFile(content);
    // As if an earlier transfer had stopped after 3000 bytes; the first append must start there
    // and not at 0.
    m_server.held[file.fileId()] = content.left(3000);
    bool abort = false;
    EXPECT_TRUE(engine(4000, 4000)->uploadFile(file, abort));
    ASSERT_FALSE(m_server.appends.empty());
    EXPECT_EQ(m_server.appends.front().offset, 3000);
    EXPECT_EQ(m_server.held[file.fileId()], content);
}

TEST_F(JobUploaderTest, ServerHoldingPartOfAFailedChunkResumesAtItsSize)
{
    const QByteArray content = patterned(10000);
    const FileUploadInfo file = knownFile(content);
    m_server.fault = [&](MemoryServer& server, const MemoryServer::Append& append) {
        if (server.appends.size() != 1)
            return 0;
        // The first chunk has 4000 bytes, so the server keeps 1000 and reports a failure. The next
        // append must start at 1000: going on at 4000 would leave a gap, and sending from 0 again
        // would be refused.
        server.held[file.fileId()] = content.left(append.length / 4);
        return 500;
    };
    bool abort = false;
    EXPECT_TRUE(engine(4000, 4000)->uploadFile(file, abort));
    EXPECT_EQ(m_server.held[file.fileId()], content);
}

TEST_F(JobUploaderTest, JobLoopAppliesTheServersAnswer)
{
    // The numbers are the job files left in each folder after one scan; sent tells whether any
    // append was tried.
    struct Case {
        const char* name;
        QString action;
        int queued;
        int finished;
        bool sent;
    };
    // A job to be deleted also ends in the finished folder, only without an upload. Without an
    // answer the job stays where it is.
    const Case cases[] = {
        {"hold on: upload and finish", QStringLiteral("HoldOnToIt"), 0, 1, true},
        {"delete: finish unsent", QStringLiteral("DeleteIt"), 0, 1, false},
        {"no answer: stays queued", QString(), 1, 0, false},
    };
    for (const Case& c : cases) {
        for (const QString& folder : {queueFolder(), finishedFolder()}) {
            // The spools keep pointing at these folders, so they are emptied and made again to
            // start each case with no jobs.
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        m_server = MemoryServer();
        m_server.action = c.action;
        queueJob(2);
        // True ends the loop after one scan; the case without an answer would otherwise go on
        // pausing and scanning.
        engine(1000, 4000)->uploadJobs(true);
        EXPECT_EQ(jobsIn(queueFolder()), c.queued) << c.name;
        EXPECT_EQ(jobsIn(finishedFolder()), c.finished) << c.name;
        EXPECT_EQ(!m_server.appends.empty(), c.sent) << c.name;
        for (const auto& [id, bytes] : m_server.held) {
            if (c.sent) {
                // Moving the job is not enough: every file must have arrived in full.
                EXPECT_EQ(bytes.size(), m_server.declaredSize[id]) << c.name;
            }
        }
    }
}

TEST_F(JobUploaderTest, ValidationChainReactsToPresentationErrors)
{
    struct Case {
        const char* name;
        int error;
        QString presentationId;
        int queued;
        int filesLeft;
    };
    // Codes 2 and 3 lead to the default profile, 166 removes the job and its recording, and 500
    // leaves both for a later scan.
    const Case cases[] = {
        {"created", 0, QStringLiteral("presentation-1"), 1, 1},
        {"profile unavailable falls back", 2, QStringLiteral("default-profile-presentation"), 1, 1},
        {"other profile error falls back", 3, QStringLiteral("default-profile-presentation"), 1, 1},
        {"refused for good drops job and files", 166, QString(), 0, 0},
        {"server error retried later", 500, QString(), 1, 1},
    };
    for (const Case& c : cases) {
        QDir(queueFolder()).removeRecursively();
        // Recordings are counted below, so leftovers of the previous case have to go as well.
        QDir(FilePaths::recordingsDirectory()).removeRecursively();
        QDir().mkpath(queueFolder());
        QDir().mkpath(FilePaths::recordingsDirectory());
        m_server = MemoryServer();
        m_server.createPresentationError = c.error;
        queueJob(1, {{QStringLiteral("presenterName"), QStringLiteral("Guest")}});
        std::vector<std::unique_ptr<JobHandle>> jobs;
        m_queue.getCurrentJobs(jobs);
        ASSERT_EQ(jobs.size(), 1u);
        int errorCode = -1;
        const bool complete = engine(1000, 4000)->completeJobFile(*jobs[0], errorCode);
        // Without a presentation no file gets an id, so completion here depends on the
        // presentation alone.
        EXPECT_EQ(complete, !c.presentationId.isEmpty()) << c.name;
        EXPECT_EQ(jobs[0]->valueForTag(QStringLiteral("presentationId")), c.presentationId) << c.name;
        EXPECT_EQ(jobsIn(queueFolder()), c.queued) << c.name;
        EXPECT_EQ(QDir(FilePaths::recordingsDirectory()).entryList(QDir::Files).size(), c.filesLeft) << c.name;
        if (c.queued == 1) {
            // What the chain learnt is in the queue file, so the next scan starts there.
            JobHandle reread(jobs[0]->path(), false);
            EXPECT_EQ(reread.valueForTag(QStringLiteral("presentationId")), c.presentationId) << c.name;
            // Checked for the failed case too: the endpoint was saved before the presentation was
            // refused.
            EXPECT_EQ(reread.valueForTag(QStringLiteral("endpoint")), QStringLiteral("endpoint.test")) << c.name;
        }
    }
}

TEST_F(JobUploaderTest, IdleQueueBacksOffUpToAnHour)
{
    // An empty action matches no known answer, so no scan makes progress.
    m_server.action = QString();
    queueJob(1);
    PauseRecordingUploader uploader(m_server, m_queue, &m_finished, 5, 5, 1000, 5, 4000);
    uploader.onPause = [&] {
        // Emptying the queue during the 13th pause lets the next scan find nothing, which ends the
        // loop.
        if (uploader.pauses.size() == 13) {
            QDir(queueFolder()).removeRecursively();
            QDir().mkpath(queueFolder());
        }
    };
    uploader.uploadJobs(false);
    // Doubling reaches 2560 in the tenth pause. The next step would be 5120 and is cut to 3600,
    // where it stays.
    const std::vector<int> expected{5, 10, 20, 40, 80, 160, 320, 640, 1280, 2560, 3600, 3600, 3600};
    EXPECT_EQ(uploader.pauses, expected);
}

TEST_F(JobUploaderTest, WakeUpCutsThePauseShort)
{
    JobUploader uploader(m_server, m_queue, &m_finished, 5, 5, 1000, 5, 4000);
    // Comes before the pause, so the request has to be remembered. If it were lost, the next call
    // would really wait an hour.
    uploader.wakeUp();
    EXPECT_GT(uploader.sleep(3600), 0);
}

TEST_F(JobUploaderTest, LocalFilesAreDeletedOnlyInsideRecordings)
{
    const QString inside = recordingWith("x");
    const QString outside = m_root.filePath(QStringLiteral("elsewhere.mp4"));
    // The file must exist: the canonical path of a missing one is empty, and the check below would
    // then prove nothing about the folder test.
    QFile(outside).open(QIODevice::WriteOnly);
    // Begins with the Recordings path as text but leads out of it, so a plain prefix comparison
    // would delete the outside file.
    const QString sneaky = FilePaths::recordingsDirectory() + QStringLiteral("/../elsewhere.mp4");
    JobHandle job(std::make_shared<UploadJob>(
        QVariantMap{}, QList<QVariantMap>{{{QStringLiteral("path"), inside}}, {{QStringLiteral("path"), sneaky}}}));
    JobUploader::deleteLocalFiles(job);
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(outside));
}
