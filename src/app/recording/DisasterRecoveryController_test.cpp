/*
 * Tests the recovery of crashed recordings from end to end. A LeftBehind builds the movies,
 * indexes and session file in a scratch system, then runRecovery starts a separate program with
 * one command, and the test compares what it printed and which files are left. LeftBehind has to
 * outlive that run, since the files are examined afterwards. The last two tests call static
 * functions of the controller directly and need no session.
 */
#include "DisasterRecoveryController.h"

#include "BackupIndexDump.h"
#include "CrashedRecording.h"
#include "FilePaths.h"
#include "PLOXRecoveryBridge.h"
#include "PresentationInfoPlistSerializer.h"
#include "RecordingPlistSerializer.h"
#include "ScratchFolder.h"
#include "TavrinPresentation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A file that cannot be opened reads as empty. A check that a name is absent would then pass by
// itself, so the tests pair it with a check that another name is present.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What a killed recorder leaves in a scratch system: the movies in Capturing and
// "RecordingSession.plist" naming them, the last segment's backup index with it.
class LeftBehind {
public:
    // The scratch member is constructed before this body runs, so the capturing path is asked for
    // only once the scratch system exists.
    LeftBehind() { QDir().mkpath(FilePaths::capturingDirectory()); }

    QString capturing(const QString& name) const { return QDir(FilePaths::capturingDirectory()).filePath(name); }
    QString sessionFile() const { return FilePaths::recordingSessionUrl()->toLocalFile(); }

    // Leaves both the unfinished movie and its index, which lies beside it under the full movie
    // name plus ".bif": temp_1.mp4 and temp_1.mp4.bif.
    void crashedMovie(const QString& name) const
    {
        ploxtesting::runThenCrash(ploxtesting::recordASecondOfScreen, capturing(name).toStdString());
    }
    // A movie closed normally: rebuilt from a crash, so it plays, and without its index.
    void closedMovie(const QString& name) const
    {
        // Recorded under a passing name and rebuilt into the wanted one. Once the two "closing"
        // files are removed, only the playable movie is left, with no index that would make it
        // look crashed.
        crashedMovie(QStringLiteral("closing.mp4"));
        ASSERT_TRUE(PLOXRecoveryBridge::recoverWithDataURL(capturing("closing.mp4"), capturing("closing.mp4.bif"),
                                                           capturing(name), nullptr));
        QFile::remove(capturing("closing.mp4"));
        QFile::remove(capturing("closing.mp4.bif"));
    }

    // One screen movie per segment, the last one current with its backup index;
    // a camera movie of the last segment, without an index, when one is named.
    void writeSession(const QStringList& screenMovies, const QString& tableOfContents = {},
                      const QString& cameraMovie = {}) const
    {
        // The position in the list is the segment's sequence number, so two movies get 0 and 1,
        // and the table of contents and the camera movie get size - 1 = 1. With an empty list that
        // subtraction would wrap round in quint64, so a caller without screen movies passes
        // neither of the other names.
        auto presentation = TavrinPresentation::create();
        presentation->setTitle(QStringLiteral("Left behind"));
        for (qsizetype sequence = 0; sequence < screenMovies.size(); ++sequence)
            presentation->addFile(TavrinFile::create(capturing(screenMovies[sequence]), TavrinFileTypeScreen,
                                                     quint64(sequence)));
        if (!tableOfContents.isEmpty())
            presentation->addFile(TavrinFile::create(capturing(tableOfContents), TavrinFileTypeTableOfContents,
                                                     quint64(screenMovies.size() - 1)));
        if (!cameraMovie.isEmpty())
            presentation->addFile(TavrinFile::create(capturing(cameraMovie), TavrinFileTypeCamera,
                                                     quint64(screenMovies.size() - 1)));
        // The session names this index whether or not the file exists. The case of a movie closed
        // normally depends on that: the name is there, the file is not.
        if (!screenMovies.isEmpty())
            presentation->setCurrentScreenRecordingBackUp(
                TavrinFile::create(capturing(screenMovies.last() + ".bif"), TavrinFileTypeBackupIndex));
        const QUrl session = QUrl::fromLocalFile(sessionFile());
        ASSERT_TRUE(PresentationInfoPlistSerializer::writePresentationInfo(*presentation, session));
        ASSERT_TRUE(RecordingPlistSerializer::writeRecording(*presentation, session));
    }

private:
    ScratchFolder m_scratch;
};

// The recovery at start, as the pre-recorder runs it, in a program of its own:
// its status is decided once per run.
std::string runRecovery(const QString& command)
{
    // Only standard output is compared, so the program's errors are forwarded to the test's own
    // error stream instead of mixing with the expected lines.
    QProcess runner;
    runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    runner.start(QStringLiteral(TAVRIN_RECOVERY_RUNNER), {command});
    // A program that could not start or takes over 30 seconds gives a text that no test expects,
    // so the comparison fails. The second wait lets the killed process end before its QProcess is
    // destroyed.
    if (!runner.waitForFinished(30000)) {
        runner.kill();
        runner.waitForFinished();
        return "did not finish";
    }
    return runner.readAllStandardOutput().toStdString();
}

// The name becomes part of the test's name, so it may hold only letters and digits. The status is
// the whole expected output, line end included.
struct StatusCase {
    const char* name;
    std::function<void(const LeftBehind&)> leave;
    const char* status;
};

class DisasterRecoveryStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DisasterRecoveryStatusTest, FollowsTheCurrentMoviesBackupIndexes)
{
    LeftBehind left;
    GetParam().leave(left);
    EXPECT_EQ(runRecovery(QStringLiteral("status")), GetParam().status);
}

// The digits match the values of DisasterRecoveryStatus: 0 for no recovery, 1 when a backup index
// is on disk, 2 when only a playable movie is. Being named in the session is not enough, as the
// last case shows: none of its movies exists and the answer is 0.
INSTANTIATE_TEST_SUITE_P(
    Sessions, DisasterRecoveryStatusTest,
    ::testing::Values(
        StatusCase{"NoSessionFile", [](const LeftBehind&) {}, "status 0\n"},
        StatusCase{"NotAPropertyList",
                   [](const LeftBehind& left) { writeBytes(left.sessionFile(), "not a session"); }, "status 0\n"},
        StatusCase{"NoScreenMovie", [](const LeftBehind& left) { left.writeSession({}); }, "status 0\n"},
        StatusCase{"CrashedMovie",
                   [](const LeftBehind& left) {
                       left.crashedMovie("temp_1.mp4");
                       left.writeSession({"temp_1.mp4"});
                   },
                   "status 1\n"},
        // The table of contents is written when a segment ends, so a crash never leaves it.
        StatusCase{"CrashedMovieAfterAClosedSegmentWithoutItsTableOfContents",
                   [](const LeftBehind& left) {
                       // Only temp_2.mp4 has an index on disk, because closedMovie removes its
                       // own. temp_2.xml is named in the session but not written, and that must
                       // not stop the recovery.
                       left.closedMovie("temp_1.mp4");
                       left.crashedMovie("temp_2.mp4");
                       left.writeSession({"temp_1.mp4", "temp_2.mp4"}, "temp_2.xml");
                   },
                   "status 1\n"},
        StatusCase{"MovieClosedNormally",
                   [](const LeftBehind& left) {
                       left.closedMovie("temp_1.mp4");
                       left.writeSession({"temp_1.mp4"});
                   },
                   "status 2\n"},
        // The uploader service took the movies, and the recorder ended before it heard so.
        StatusCase{"MoviesTakenByTheService",
                   [](const LeftBehind& left) { left.writeSession({"temp_1.mp4", "temp_2.mp4"}, {}, "camera_2.mp4"); },
                   "status 0\n"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// The function receives the path of the crashed index and returns the bytes to put in its place.
// The flag says whether the rebuilt movie is expected to replace the original.
struct RebuildCase {
    const char* name;
    // The crashed index as the case leaves it.
    std::function<QByteArray(const QString& index)> index;
    bool replaced;
};

class DisasterRecoveryRebuildTest : public ::testing::TestWithParam<RebuildCase> {};

// Whatever the rebuild makes of the index, the sheet finishes once; the
// originals go only when the rebuilt movie opens.
TEST_P(DisasterRecoveryRebuildTest, FinishesTheSheetAndKeepsTheOriginalsUnlessTheRebuildOpens)
{
    LeftBehind left;
    left.crashedMovie("temp_1.mp4");
    const QString movie = left.capturing("temp_1.mp4");
    const QString rebuilt = left.capturing("temp_1.recovered.mp4");
    // The argument is evaluated before writeBytes opens the file and truncates it, so a case can
    // still read the whole index from the path it is about to overwrite.
    writeBytes(movie + ".bif", GetParam().index(movie + ".bif"));
    left.writeSession({"temp_1.mp4"});

    const std::string output = runRecovery(QStringLiteral("recover"));
    const QByteArray session = fileBytes(left.sessionFile());
    // The first line is "status 1" in both branches, even for an empty index: the file's presence
    // decides the status, and its contents matter only to the rebuild.
    if (GetParam().replaced) {
        EXPECT_EQ(output, "status 1\nitems 1\nsheet completed\n");
        EXPECT_TRUE(ScratchFolder::toolAccepts("ffprobe", {"-v", "error", rebuilt}));
        EXPECT_TRUE(session.contains("temp_1.recovered.mp4"));
        // "temp_1.recovered.mp4" does not contain "temp_1.mp4", so the new name cannot trip this
        // check. It also covers the old index, whose name begins with the movie's.
        EXPECT_FALSE(session.contains("temp_1.mp4"));
    } else {
        EXPECT_EQ(output, "status 1\nitems 1\nsheet completed\nkept " + movie.toStdString() + "\n");
        EXPECT_TRUE(session.contains("temp_1.mp4.bif"));
    }
    EXPECT_EQ(QFile::exists(movie + ".bif"), !GetParam().replaced);
    EXPECT_EQ(QFile::exists(movie), !GetParam().replaced);
    // A finished or failed rebuild must not leave an index of its own, whichever way the case
    // went.
    EXPECT_FALSE(QFile::exists(rebuilt + ".bif"));
}

// The unknown tag is given with its length of 8 because it contains zero bytes. Without the length
// QByteArray would stop at the first of them and hold only the four letters.
INSTANTIATE_TEST_SUITE_P(
    Indexes, DisasterRecoveryRebuildTest,
    ::testing::Values(
        RebuildCase{"WholeIndex", [](const QString& index) { return fileBytes(index); }, true},
        // The recoverer's last report is then below 1.
        RebuildCase{"CutInsideTheLastRecordsTag",
                    [](const QString& index) {
                        // Drops the last record except for its first two bytes. If the index had
                        // 100 bytes and the last record 20, then 100 - 20 + 2 = 82 would stay:
                        // every earlier record whole, then a tag broken off.
                        const auto dump = ploxtesting::BackupIndexDump::read(index.toStdString());
                        const QByteArray whole = fileBytes(index);
                        return whole.left(whole.size() - qsizetype(dump.records.back().bytes.size()) + 2);
                    },
                    true},
        RebuildCase{"EmptyIndex", [](const QString&) { return QByteArray(); }, false},
        RebuildCase{"UnknownTag", [](const QString&) { return QByteArray("ZZZZ\0\0\0\0", 8); }, false}),
    [](const ::testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

// A current movie that had no backup index was not rebuilt: it stays as it is
// and is not reported as a failed rebuild.
TEST(DisasterRecoveryTest, AMovieWithoutItsIndexIsNeitherRebuiltNorReportedKept)
{
    // The camera movie is current like the screen movie but has no index, so one progress item is
    // expected for two movies, and no "kept" line.
    LeftBehind left;
    left.crashedMovie("temp_1.mp4");
    left.closedMovie("temp_2.mp4");
    left.writeSession({"temp_1.mp4"}, {}, "temp_2.mp4");

    EXPECT_EQ(runRecovery(QStringLiteral("recover")), "status 1\nitems 1\nsheet completed\n");
    const QByteArray session = fileBytes(left.sessionFile());
    EXPECT_TRUE(session.contains("temp_1.recovered.mp4"));
    EXPECT_TRUE(session.contains("temp_2.mp4"));
    EXPECT_TRUE(QFile::exists(left.capturing("temp_2.mp4")));
}

// The crash leaves a movie and its index, and a table of contents is added by hand, so that each
// kind of file the session can name here has to be found and deleted.
TEST(DisasterRecoveryTest, DiscardingDeletesEveryFileOfTheRecordingAndTheSession)
{
    LeftBehind left;
    left.crashedMovie("temp_1.mp4");
    writeBytes(left.capturing("temp_1.xml"), "<toc/>");
    left.writeSession({"temp_1.mp4"}, "temp_1.xml");
    EXPECT_EQ(runRecovery(QStringLiteral("discard")), "status 1\n");
    EXPECT_TRUE(QDir(FilePaths::capturingDirectory()).entryList(QDir::Files).isEmpty())
        << QDir(FilePaths::capturingDirectory()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(left.sessionFile()));
}

TEST(DisasterRecoveryTest, RecoveredNameAddsRecoveredBeforeTheExtension)
{
    EXPECT_EQ(DisasterRecoveryController::recoveredURL("/spool/Capturing/temp_12.mp4"),
              "/spool/Capturing/temp_12.recovered.mp4");
    // Dots in the folder or earlier in the name must not attract the suffix: only the last dot of
    // the file name counts, so "c.d.mp4" becomes "c.d.recovered.mp4".
    EXPECT_EQ(DisasterRecoveryController::recoveredURL("/a.b/c.d.mp4"), "/a.b/c.d.recovered.mp4");
}

TEST(DisasterRecoveryTest, CleanupSaysWhichFileItCouldNotRemoveAndGoesOn)
{
    // The missing file stands between two existing ones, so the removal of the last one proves
    // that the loop went on after the failure.
    ScratchFolder scratch;
    const QString first = scratch.write("first.mp4", "1");
    const QString missing = scratch.filePath("missing.mp4");
    const QString last = scratch.write("last.mp4", "2");
    testing::internal::CaptureStdout();
    DisasterRecoveryController::cleanupFiles({first, missing, last});
    const std::string said = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test and leaves the system's own error text open.
    EXPECT_EQ(said.rfind("failed to remove file file://" + missing.toStdString() + ".  Error: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(last));
}

} // namespace
