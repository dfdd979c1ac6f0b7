/*
 * Tests the job spool against real files in a temporary folder, and through it the XML form of a
 * job and the atomic writer. Most tests add a job, list the folder again and check the handles
 * that come back, so the checks see what reached the disk and not what was left in memory. Others
 * place damaged files by hand, let two spools write at once, or run the upgrade steps.
 */
#include "JobSpool.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace {

// Holds the four tags that isComplete() asks for, plus a version and one dictionary tag. Tests
// take single tags away or replace them to get the case they need.
QVariantMap completeTags()
{
    return {{QStringLiteral("authCode"), QStringLiteral("code")},
            {QStringLiteral("presentationId"), QStringLiteral("p1")},
            {QStringLiteral("profileId"), QStringLiteral("-1")},
            {QStringLiteral("endpoint"), QStringLiteral("server.example/tavrin")},
            {QStringLiteral("version"), QStringLiteral("2.0.0")},
            {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Lecture")}}}};
}

// The numbers are stored as integers here and come back from a job file as text, so a round trip
// exercises both forms.
QVariantMap fileEntry(const QString& path, const QString& fileId)
{
    return {{QStringLiteral("path"), path},  {QStringLiteral("fileId"), fileId},
            {QStringLiteral("type"), 13},    {QStringLiteral("order"), 2},
            {QStringLiteral("fileWidth"), 1920}, {QStringLiteral("fileHeight"), 1080},
            {QStringLiteral("fileDuration"), 90500}};
}

int permissionsOf(const QString& path)
{
    // Zeroed first, so that a failed stat() yields 0, which cannot pass for the expected 0600.
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

// Each test gets its own folder, which QTemporaryDir deletes afterwards, so job names from one
// test cannot disturb another.
class JobSpoolTest : public ::testing::Test {
protected:
    QString folder() const { return m_folder.path(); }

    // Reads the folder afresh on each call. Calling it again after a change shows whether the
    // change was saved.
    std::vector<std::unique_ptr<JobHandle>> currentJobs(JobSpool& spool)
    {
        std::vector<std::unique_ptr<JobHandle>> jobs;
        spool.getCurrentJobs(jobs);
        return jobs;
    }

    // Writes straight into the folder, past the spool, to place files that addJob would not
    // produce. The file closes on return, so its bytes are there before the spool reads it.
    void writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QStringList jobFileNames() const { return QDir(folder()).entryList({QStringLiteral("upload*.xml")}, QDir::Files); }

    QTemporaryDir m_folder;
};

TEST_F(JobSpoolTest, JobWrittenAndReadBackKeepsItsTagsAndFiles)
{
    JobSpool spool(folder());
    QVariantMap tags = completeTags();
    // Holds a tab, a line feed and a carriage return. XML parsers turn a literal "\r\n" into "\n",
    // so the text survives only if the carriage return is written as a character reference.
    tags.insert(QStringLiteral("title"), QStringLiteral("Tab\there\nline\r\nend"));
    QVariantMap file = fileEntry(QStringLiteral("/recordings/a.mp4"), QStringLiteral("f1"));
    // The spaces make this name impossible as an attribute. The entry must vanish without spoiling
    // the rest of the file.
    file.insert(QStringLiteral("not an xml name"), QStringLiteral("dropped"));
    UploadJob job(tags, {file});
    ASSERT_TRUE(spool.addJob(job));
    EXPECT_FALSE(job.path()) << "adding a job leaves its own path alone";

    auto jobs = currentJobs(spool);
    ASSERT_EQ(jobs.size(), 1u);
    const JobHandle& read = *jobs.front();
    QFile written(read.path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The declaration has 38 characters, and the line feed after it makes 39.
    EXPECT_EQ(written.read(39), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"));
    // A job just read from its file has no unsaved changes, whereas one built from tags starts out
    // dirty.
    EXPECT_FALSE(read.isDirty());
    EXPECT_TRUE(read.isComplete());
    EXPECT_EQ(read.valueForTag(QStringLiteral("profileId")), QStringLiteral("-1"));
    EXPECT_EQ(read.valueForTag(QStringLiteral("title")), QStringLiteral("Tab\there\nline\r\nend"));
    EXPECT_EQ(read.getValuesForTag(QStringLiteral("metadata")).value(QStringLiteral("title")), QStringLiteral("Lecture"));
    EXPECT_TRUE(read.valueForTag(QStringLiteral("missing")).isEmpty());
    // A plain text tag asked for as a dictionary gives no entries.
    EXPECT_TRUE(read.getValuesForTag(QStringLiteral("profileId")).isEmpty());

    ASSERT_EQ(read.numberOfFiles(), 1);
    // The integer 13 went in and the text "13" comes back; getFileInfo below turns it into a
    // number again.
    EXPECT_EQ(read.job().files().front().value(QStringLiteral("type")).toString(), QStringLiteral("13"));
    EXPECT_FALSE(read.job().files().front().contains(QStringLiteral("not an xml name")));
    const FileUploadInfo info = read.getFileInfo(0);
    EXPECT_EQ(info.path(), QStringLiteral("/recordings/a.mp4"));
    EXPECT_EQ(info.fileId(), QStringLiteral("f1"));
    EXPECT_EQ(info.type(), 13);
    EXPECT_EQ(info.order(), 2);
    EXPECT_EQ(info.width(), 1920);
    EXPECT_EQ(info.height(), 1080);
    EXPECT_EQ(info.duration(), 90500);
}

TEST_F(JobSpoolTest, CleaningDropsCharactersXmlCannotHoldAndKeepsLineBreaks)
{
    // The four UTF-8 bytes are one character above U+FFFF, which QString holds as two surrogates.
    // Both are dropped, as are U+0000, U+0001 and U+FFFE, so the carriage return ends up directly
    // before the E.
    const QString title = QStringLiteral("A\u0000B\tC\nD\r") + QString::fromUtf8("\xF0\x9F\x98\x80") +
                          QChar(0xFFFE) + QStringLiteral("E\u0001");
    EXPECT_EQ(UploadJob::cleanXmlString(title), QStringLiteral("AB\tC\nD\rE"));

    // The same characters in a metadata value must not make the job file unreadable.
    JobSpool spool(folder());
    QVariantMap tags = completeTags();
    // Dictionary entries are written as attributes and plain tags as element text. The same title
    // goes through both, since each has its own way of writing line breaks.
    tags.insert(QStringLiteral("metadata"), QVariantMap{{QStringLiteral("title"), title}});
    tags.insert(QStringLiteral("description"), title);
    UploadJob job(tags, {fileEntry(QStringLiteral("/a"), QStringLiteral("f"))});
    ASSERT_TRUE(spool.addJob(job));
    const auto jobs = currentJobs(spool);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.front()->getValuesForTag(QStringLiteral("metadata")).value(QStringLiteral("title")),
              QStringLiteral("AB\tC\nD\rE"));
    EXPECT_EQ(jobs.front()->valueForTag(QStringLiteral("description")), QStringLiteral("AB\tC\nD\rE"));
}

// Each row of the table spoils one thing in an otherwise complete job, so a wrong result points at
// a single condition. The row with two files shows that one file without an identifier is enough
// to make the job incomplete.
TEST_F(JobSpoolTest, CompletenessNeedsEveryServerIdentifierAndAFileWithAnId)
{
    struct Case {
        const char* name;
        QString removedTag;
        QList<QVariantMap> files;
        bool complete;
    };
    const auto good = fileEntry(QStringLiteral("/a"), QStringLiteral("f"));
    const Case cases[] = {
        {"complete", {}, {good}, true},
        {"no files", {}, {}, false},
        {"file without id", {}, {good, fileEntry(QStringLiteral("/b"), QString())}, false},
        {"file without path", {}, {fileEntry(QString(), QStringLiteral("f"))}, false},
        {"no auth code", QStringLiteral("authCode"), {good}, false},
        {"no presentation", QStringLiteral("presentationId"), {good}, false},
        {"no profile", QStringLiteral("profileId"), {good}, false},
        {"no endpoint", QStringLiteral("endpoint"), {good}, false},
    };
    for (const auto& testCase : cases) {
        QVariantMap tags = completeTags();
        // The rows that remove no tag pass a null name, which is not a key of the map, so the tags
        // stay whole.
        tags.remove(testCase.removedTag);
        EXPECT_EQ(UploadJob(tags, testCase.files).isComplete(), testCase.complete) << testCase.name;
    }

    UploadJob job(completeTags(), {good});
    // Resetting empties the endpoint and the presentation, sets the attempts to "0" and takes the
    // identifier from each file, so the job must be prepared again before it counts as complete.
    job.resetJob();
    EXPECT_FALSE(job.isComplete());
    EXPECT_TRUE(job.valueForTag(QStringLiteral("endpoint")).toString().isEmpty());
    EXPECT_EQ(job.valueForTag(QStringLiteral("attempts")).toString(), QStringLiteral("0"));
    EXPECT_FALSE(job.files().front().contains(QStringLiteral("fileId")));
}

// One good job lies among files that are cut off, empty, malformed or too large. Listing must
// return a handle for each matching name, and the damaged ones must hold no tags or files at all.
TEST_F(JobSpoolTest, DamagedJobFilesAreEmptyJobsAndLeaveTheOthersAlone)
{
    JobSpool spool(folder());
    UploadJob good(completeTags(), {fileEntry(QStringLiteral("/a"), QStringLiteral("f"))});
    ASSERT_TRUE(spool.addJob(good));
    const QByteArray whole = good.createXML();
    // Half of a valid file: its first tags parse well before the text breaks off, and must still
    // be thrown away.
    writeFile(QStringLiteral("upload1.xml"), whole.left(whole.size() / 2));
    writeFile(QStringLiteral("upload2.xml"), "this is not XML at all");
    writeFile(QStringLiteral("upload3.xml"), QByteArray());
    // The length is given because the data begins with a zero byte, where a plain string would
    // end: 3 bytes and the 8 of "<upload>" make 11.
    writeFile(QStringLiteral("upload4.xml"), QByteArray("\x00\xff\x12<upload>", 11));
    // Element a is well formed and b is closed by the wrong tag, so a must not survive as a
    // half-read job.
    writeFile(QStringLiteral("upload5.xml"), "<upload><a>1</a><b>2</upload>");
    writeFile(QStringLiteral("upload8.xml"), whole);
    // The file begins as a valid job and is then stretched to 64 MiB, above the reader's cap of 16
    // MiB, so it is refused by size before its content is looked at.
    QFile::resize(folder() + QStringLiteral("/upload8.xml"), 64 * 1024 * 1024);  // far too large to be a job
    writeFile(QStringLiteral("Upload6.xml"), whole);  // the pattern is case-sensitive
    writeFile(QStringLiteral("upload7.txt"), whole);

    const auto jobs = currentJobs(spool);
    // The added job and uploads 1 to 5 and 8 make seven; the capital U and the .txt ending keep
    // the other two out.
    ASSERT_EQ(jobs.size(), 7u);
    int readable = 0;
    for (const auto& job : jobs) {
        // The folder's listing order is not fixed, so the good job is recognised by having a file
        // and not by its position.
        if (job->numberOfFiles() == 0) {
            EXPECT_TRUE(job->job().tags().isEmpty()) << job->path().toStdString();
            EXPECT_FALSE(job->isComplete());
            continue;
        }
        ++readable;
        EXPECT_TRUE(job->isComplete());
    }
    EXPECT_EQ(readable, 1);
}

TEST_F(JobSpoolTest, JobNamingMissingFilesIsReadButItsFilesCannotBeOpened)
{
    JobSpool spool(folder());
    UploadJob job(completeTags(), {fileEntry(folder() + QStringLiteral("/gone.mp4"), QStringLiteral("f"))});
    ASSERT_TRUE(spool.addJob(job));
    const auto jobs = currentJobs(spool);
    ASSERT_EQ(jobs.size(), 1u);
    // Completeness looks at paths and identifiers alone, not at the disk, so a job whose recording
    // is gone still counts as complete. The missing file shows up when its stream is created.
    EXPECT_TRUE(jobs.front()->isComplete());
    EXPECT_EQ(jobs.front()->getFileInfo(0).createFileStream(), nullptr);

    writeFile(QStringLiteral("present.mp4"), "bytes");
    const FileUploadInfo present(folder() + QStringLiteral("/present.mp4"), 0, 1, 0, 0, 0);
    const auto stream = present.createFileStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->readAll(), QByteArray("bytes"));
}

TEST_F(JobSpoolTest, JobsAddedTogetherGetConsecutiveNumbersAndPrivateFiles)
{
    JobSpool spool(folder());
    UploadJob job(completeTags(), {});
    ASSERT_TRUE(spool.addJob(job));
    // In the same second the first name is taken and the next number is used; one second later the
    // clock itself gives that number. Either way the two differ by one.
    ASSERT_TRUE(spool.addJob(job));
    QList<qint64> numbers;
    static const QRegularExpression name(QStringLiteral("^upload(\\d+)\\.xml$"));
    for (const auto& file : jobFileNames()) {
        const auto match = name.match(file);
        ASSERT_TRUE(match.hasMatch()) << file.toStdString();
        numbers.append(match.captured(1).toLongLong());
        EXPECT_EQ(permissionsOf(folder() + QLatin1Char('/') + file), 0600);
    }
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    // Temporary files start with a dot, so hidden files have to be listed too for a leftover to be
    // noticed.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary files left";
}

// The two spools have separate mutexes, so threads on different spools are kept apart by the file
// system alone. This tests that publishing a new file refuses a name that another writer has just
// taken.
TEST_F(JobSpoolTest, ConcurrentWritersNeverLoseAJob)
{
    JobSpool first(folder());
    JobSpool second(folder());  // as a second process would
    constexpr int kThreads = 4;
    constexpr int kJobsEach = 20;
    std::vector<std::thread> writers;
    for (int thread = 0; thread < kThreads; ++thread) {
        writers.emplace_back([&, thread] {
            // Even threads use the first spool and odd ones the second, which gives both
            // contention for one lock and races between two.
            JobSpool& spool = thread % 2 ? second : first;
            for (int index = 0; index < kJobsEach; ++index) {
                QVariantMap tags = completeTags();
                // Each job has its own text, from "0-0" to "3-19". If one file had replaced
                // another, the set below would hold fewer than the 80 expected.
                tags.insert(QStringLiteral("presentationId"), QStringLiteral("%1-%2").arg(thread).arg(index));
                UploadJob job(tags, {});
                EXPECT_TRUE(spool.addJob(job));
            }
        });
    }
    // The folder is read after the writers have finished, so no job can be added during the
    // listing.
    for (auto& writer : writers)
        writer.join();

    QSet<QString> presentations;
    for (const auto& job : currentJobs(first))
        presentations.insert(job->valueForTag(QStringLiteral("presentationId")));
    EXPECT_EQ(presentations.size(), kThreads * kJobsEach);
}

TEST_F(JobSpoolTest, UpdateAndRemoveWorkOnTheJobsOwnFile)
{
    JobSpool spool(folder());
    UploadJob job(completeTags(), {fileEntry(QStringLiteral("/a"), QStringLiteral("f"))});
    ASSERT_TRUE(spool.addJob(job));
    // addJob gave the job a file but did not tell it the path, so there is nothing to update.
    // Handles from the listing below do know their files.
    EXPECT_FALSE(spool.updateJob(job)) << "a job without a file is not written";

    auto jobs = currentJobs(spool);
    ASSERT_EQ(jobs.size(), 1u);
    JobHandle& handle = *jobs.front();
    // The job has no attempts tag yet; a missing one counts as zero, so two increments give 2.
    handle.incrementNumberOfAttemptedUploads();
    handle.incrementNumberOfAttemptedUploads();
    // The empty path must leave "/a" in place, while identifier and order are replaced. The width
    // of 0 must not overwrite 1920.
    handle.setFileInfo(0, FileUploadInfo(QString(), QStringLiteral("f2"), 1, 7, 0, 0, 0));
    EXPECT_TRUE(handle.isDirty());
    EXPECT_TRUE(spool.updateJob(handle));
    EXPECT_EQ(permissionsOf(handle.path()), 0600);

    // Read again from disk, so the checks below prove that the update was written.
    jobs = currentJobs(spool);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.front()->numberOfAttemptedUploads(), 2);
    const FileUploadInfo info = jobs.front()->getFileInfo(0);
    EXPECT_EQ(info.path(), QStringLiteral("/a"));
    EXPECT_EQ(info.fileId(), QStringLiteral("f2"));
    EXPECT_EQ(info.order(), 7);
    EXPECT_EQ(info.width(), 1920) << "width is not written back";

    EXPECT_TRUE(spool.removeJob(*jobs.front()));
    EXPECT_TRUE(jobFileNames().isEmpty());
    // The handle still names its file, but the file is gone, so a second removal reports false.
    EXPECT_FALSE(spool.removeJob(*jobs.front()));
}

TEST_F(JobSpoolTest, OldJobsAreUpgradedOneVersionPerCall)
{
    JobSpool spool(folder());
    // No version tag marks the oldest kind of job, whose duration of "90" is in seconds. The stale
    // server values are there to be cleared.
    QVariantMap tags{{QStringLiteral("authCode"), QStringLiteral("stale")},
                     {QStringLiteral("presentationId"), QStringLiteral("old")},
                     {QStringLiteral("endpoint"), QStringLiteral("old.example")},
                     {QStringLiteral("metadata"),
                      QVariantMap{{QStringLiteral("presentationDuration"), QStringLiteral("90")},
                                  {QStringLiteral("presenterName"), QStringLiteral("Ada")}}}};
    UploadJob old(tags, {fileEntry(QStringLiteral("/a"), QStringLiteral("f"))});
    ASSERT_TRUE(spool.addJob(old));
    auto jobs = currentJobs(spool);
    ASSERT_EQ(jobs.size(), 1u);

    spool.upgradeJob(*jobs.front());
    // Reading the folder again shows that the upgrade saved the job as well as changing it.
    jobs = currentJobs(spool);
    JobHandle& upgraded = *jobs.front();
    const auto metadata = upgraded.getValuesForTag(QStringLiteral("metadata"));
    EXPECT_EQ(upgraded.valueForTag(QStringLiteral("version")), QStringLiteral("1.1.0"));
    EXPECT_EQ(metadata.value(QStringLiteral("presentationDuration")), QStringLiteral("90000"));
    EXPECT_EQ(metadata.value(QStringLiteral("startTrimPoint")), QStringLiteral("0"));
    EXPECT_EQ(metadata.value(QStringLiteral("endTrimPoint")), QStringLiteral("90000"));
    EXPECT_EQ(metadata.value(QStringLiteral("selectedProfile")), QStringLiteral("-1"));
    EXPECT_EQ(upgraded.valueForTag(QStringLiteral("presenterName")), QStringLiteral("Ada"));
    EXPECT_EQ(upgraded.valueForTag(QStringLiteral("profileId")), QStringLiteral("-1"));
    EXPECT_TRUE(upgraded.valueForTag(QStringLiteral("authCode")).isEmpty());
    EXPECT_TRUE(upgraded.valueForTag(QStringLiteral("presentationId")).isEmpty());
    EXPECT_TRUE(upgraded.getFileInfo(0).fileId().isEmpty());

    // The second call finds "1.1.0" and takes the next step, to "2.0.0".
    spool.upgradeJob(upgraded);
    // This destroys the earlier handles, so "upgraded" must not be used from here on.
    jobs = currentJobs(spool);
    EXPECT_EQ(jobs.front()->valueForTag(QStringLiteral("version")), QStringLiteral("2.0.0"));
}

// The first step would empty the authentication code and the second would change the version. Both
// tags staying as they were shows that neither step ran.
TEST_F(JobSpoolTest, CurrentAndUnknownVersionsAreLeftAsTheyAre)
{
    JobSpool spool(folder());
    for (const char* version : {"2.0.0", "9.1", "2.0.0b"}) {
        QVariantMap tags = completeTags();
        tags.insert(QStringLiteral("version"), QLatin1String(version));
        JobHandle handle(std::make_shared<UploadJob>(tags, QList<QVariantMap>{}));
        spool.upgradeJob(handle);
        EXPECT_EQ(handle.valueForTag(QStringLiteral("version")), QLatin1String(version));
        EXPECT_EQ(handle.valueForTag(QStringLiteral("authCode")), QStringLiteral("code"));
    }
    EXPECT_TRUE(jobFileNames().isEmpty());
}

TEST_F(JobSpoolTest, SpoolFolderThatCannotBeListedEndsTheService)
{
    // In this style the child process runs the test program afresh instead of continuing from a
    // fork, which suits a program that also starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    JobSpool spool(folder() + QStringLiteral("/missing"));
    std::vector<std::unique_ptr<JobHandle>> jobs;
    // The call ends its process, so it runs in a child whose exit status is checked, and the other
    // tests carry on.
    EXPECT_EXIT(spool.getCurrentJobs(jobs), ::testing::ExitedWithCode(0), "");
}

}  // namespace
