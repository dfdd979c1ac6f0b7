/*
 * Checks the name generators and path helpers against real files in a scratch folder. The
 * fixture's manager starts counting at 5, so a test occupies temp_5 and the names after it, then
 * expects the next free number. Tests about wrapping and concurrency build their own manager with
 * another fixed start.
 */
#include "FileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace {

// GoogleTest builds a new fixture for each test, so the scratch folder starts empty and goes away
// with its contents afterwards.
class FileManagerTest : public testing::Test
{
protected:
    QString path(const QString& name) const { return scratch.filePath(name); }

    // A failed assertion here leaves this helper alone; the calling test runs on.
    void touch(const QString& name) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir scratch;
    FileManager startingAtFive{[] { return 5; }};
};

// The whole name has to be taken, not just the number: temp_7.xml does not block temp_7.mp4, and
// the search for xml stops at 5 because only 7 is used there.
TEST_F(FileManagerTest, CountsUpPastTakenNamesOfTheSameExtension)
{
    touch("temp_5.mp4");
    touch("temp_6.mp4");
    touch("temp_7.xml");
    EXPECT_EQ(startingAtFive.generateFileNameInsideFolder(scratch.path(), "mp4"), path("temp_7.mp4"));
    EXPECT_EQ(startingAtFive.generateFileNameInsideFolder(scratch.path(), "xml"), path("temp_5.xml"));
    EXPECT_EQ(startingAtFive.generateFileNameInsideFolder(scratch.path()), path("temp_5"));
}

// A folder occupies a name as well as a file does, so the search passes 5 and 6. The 9 bytes of
// "recording" show that the existing file was not truncated.
TEST_F(FileManagerTest, ReservedNameIsAnEmptyFileAndNeverAnExistingOne)
{
    QFile existing(path("temp_5.mov"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("recording");
    existing.close();
    ASSERT_TRUE(QDir(scratch.path()).mkdir("temp_6.mov"));

    const QString name = startingAtFive.generateFileNameInsideFolder(scratch.path(), "mov");
    EXPECT_EQ(name, path("temp_7.mov"));
    EXPECT_EQ(QFileInfo(name).size(), 0);
    EXPECT_EQ(QFileInfo(path("temp_5.mov")).size(), 9);
}

// What goes into a shared folder is the presenter's alone from its first byte,
// whatever the umask, and a link planted under a candidate name is passed by.
TEST_F(FileManagerTest, AReservationIsAPrivateFileHeldOpenAndNeverALinksTarget)
{
    touch("victim");
    ASSERT_TRUE(QFile::link(path("victim"), path("temp_5.mp4")));
    // With the mask at zero, nothing but the code under test can narrow the permissions. The mask
    // belongs to the whole process, so the old one is put back straight after the call.
    const mode_t umask = ::umask(0);
    const FileReservation reserved = startingAtFive.reserveFileInsideFolder(scratch.path(), "mp4");
    ::umask(umask);
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved.path(), path("temp_6.mp4"));
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(reserved.path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The five bytes go in through the descriptor and are then seen under the path, so both mean
    // the same file; the link's target stays at 0 bytes.
    EXPECT_EQ(::write(reserved.descriptor(), "movie", 5), 5);
    EXPECT_EQ(QFileInfo(reserved.path()).size(), 5);
    EXPECT_EQ(QFileInfo(path("victim")).size(), 0);
}

TEST_F(FileManagerTest, MissingFolderIsCreatedWithItsParents)
{
    const QString capturing = path("spool/Capturing");
    const QUrl url = startingAtFive.generateUrlForFileNameInsideFolder(capturing, "mp4");
    EXPECT_EQ(url, QUrl::fromLocalFile(capturing + "/temp_5.mp4"));
    EXPECT_TRUE(QFileInfo(capturing).isDir());
}

// The largest number is taken, so the next step goes from 2147483647 to -2147483648, minus sign
// included in the name.
TEST_F(FileManagerTest, NumbersWrapAsSignedThirtyTwoBit)
{
    const FileManager atMaximum([] { return std::numeric_limits<qint32>::max(); });
    touch("temp_2147483647");
    EXPECT_EQ(atMaximum.generateFileNameInsideFolder(scratch.path()), path("temp_-2147483648"));
}

TEST_F(FileManagerTest, ConcurrentRequestsNeverShareAName)
{
    // One common start makes the threads compete for the same numbers from the first request on.
    const FileManager allStartAtOne([] { return 1; });
    constexpr int threadCount = 8;
    constexpr int namesPerThread = 25;
    // Each thread appends to its own list, so the lists need no lock; they are read after all
    // threads have been joined.
    std::vector<QStringList> names(threadCount);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread)
        threads.emplace_back([&, thread] {
            for (int request = 0; request < namesPerThread; ++request)
                names[thread].append(allStartAtOne.generateFileNameInsideFolder(scratch.path(), "mp4"));
        });
    for (std::thread& thread : threads)
        thread.join();

    // A name given out twice would collapse in the set and leave fewer than 8 * 25 = 200 entries.
    QSet<QString> distinct;
    for (const QStringList& list : names)
        distinct.unite(QSet<QString>(list.begin(), list.end()));
    EXPECT_EQ(distinct.size(), threadCount * namesPerThread);
}

TEST_F(FileManagerTest, UnwritableFolderStillGivesAFreeName)
{
    // Permission bits do not hold root back, so the refusal this test needs would not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    ASSERT_TRUE(QDir(scratch.path()).mkdir("locked"));
    // Mode 0555 takes away writing but keeps searching, so the lookup can still find that
    // temp_5.mp4 is free.
    ASSERT_EQ(chmod(QFile::encodeName(path("locked")).constData(), 0555), 0);
    EXPECT_EQ(startingAtFive.generateFileNameInsideFolder(path("locked"), "mp4"), path("locked/temp_5.mp4"));
    EXPECT_FALSE(QFileInfo::exists(path("locked/temp_5.mp4")));
}

TEST_F(FileManagerTest, UniqueFolderIsCreated)
{
    ASSERT_TRUE(QDir(scratch.path()).mkdir("temp_5"));
    const std::optional<QString> folder = startingAtFive.generateUniqueFolderAtPath(scratch.path());
    EXPECT_EQ(folder, path("temp_6"));
    EXPECT_TRUE(QFileInfo(path("temp_6")).isDir());
}

// The two paths checked at the end are what an empty folder would produce by plain concatenation.
TEST_F(FileManagerTest, AnEmptyFolderGivesNoNameAndCreatesNothingAtTheTop)
{
    EXPECT_TRUE(startingAtFive.generateFileNameInsideFolder(QString(), "mp4").isEmpty());
    EXPECT_TRUE(startingAtFive.generateUrlForFileNameInsideFolder(QString()).isEmpty());
    EXPECT_FALSE(startingAtFive.generateUniqueFolderAtPath(QString()));
    EXPECT_FALSE(QFileInfo::exists("/temp_5.mp4"));
    EXPECT_FALSE(QFileInfo::exists("/temp_5"));
}

TEST_F(FileManagerTest, TempFolderNamesLieInTheTemporaryFolder)
{
    // QDir::tempPath reads TMPDIR, which puts the temporary folder inside the scratch folder. The
    // application's name is not fixed here, so the second check looks at the start of the path
    // alone.
    qputenv("TMPDIR", scratch.path().toUtf8());
    EXPECT_EQ(startingAtFive.generateFileNameInTempFolder("png"), path("temp_5.png"));
    EXPECT_TRUE(startingAtFive.generateFileNameInsideApplicationTempFolder()->startsWith(scratch.path() + "/"));
    qunsetenv("TMPDIR");
}

// The missing path stands between two existing ones, so the removal of "b" proves that the loop
// went on. An empty list is a success.
TEST_F(FileManagerTest, DeleteGoesOnAfterAFailure)
{
    touch("a");
    touch("b");
    EXPECT_FALSE(startingAtFive.deleteFiles({path("a"), path("missing"), path("b")}));
    EXPECT_FALSE(QFileInfo::exists(path("a")));
    EXPECT_FALSE(QFileInfo::exists(path("b")));
    EXPECT_TRUE(startingAtFive.deleteFiles({}));
}

// The scratch folder can be read but is not a file, so it makes the whole list fail.
TEST_F(FileManagerTest, ReadableMeansEveryPathIsAReadableFile)
{
    touch("a");
    EXPECT_TRUE(startingAtFive.filePathsAreReadable({path("a")}));
    EXPECT_FALSE(startingAtFive.filePathsAreReadable({path("a"), scratch.path()}));
    EXPECT_FALSE(startingAtFive.filePathsAreReadable({path("missing")}));
}

TEST_F(FileManagerTest, SetsPosixPermissions)
{
    touch("a");
    EXPECT_TRUE(startingAtFive.setPermissionsForFile(path("a"), 0640));
    struct stat status;
    ASSERT_EQ(stat(QFile::encodeName(path("a")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_FALSE(startingAtFive.setPermissionsForFile(path("missing"), 0640));
}

} // namespace
