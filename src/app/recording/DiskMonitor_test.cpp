/*
 * Tests the reporting of low space and the measuring of volumes. The level tests feed a list of
 * readings to DiskMonitorLevels and compare the letters a recording delegate collected. The
 * measuring tests compare DiskMonitor with a direct statvfs call, and redirect the capturing
 * folder through an environment variable that they unset before the next measurement or test.
 */
#include "DiskMonitor.h"
#include "DiskMonitorLevels.h"

#include "FilePaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <sys/statvfs.h>

namespace {

// A power of two, so 500 * MiB and 100 * MiB equal the monitor's levels exactly and the cases can
// test the boundaries themselves.
constexpr double MiB = 1.0 / 1024;

struct LevelsCase {
    const char* name;
    std::vector<double> polls; // free space in GiB, one per poll
    std::string reports;       // 'w' warning, 'e' error, in order
};

struct Reports : DiskMonitorViewControllerDelegate {
    void warningLevelReached() override { sequence += 'w'; }
    void errorLevelReached() override { sequence += 'e'; }
    std::string sequence;
};

class DiskMonitorLevelsTest : public ::testing::TestWithParam<LevelsCase> {};

std::pair<double, double> statvfsInGiB(const QString& folder)
{
    struct statvfs volume {};
    EXPECT_EQ(statvfs(QFile::encodeName(folder).constData(), &volume), 0);
    const double gib = 1024.0 * 1024 * 1024;
    return {static_cast<double>(volume.f_bavail) * volume.f_frsize / gib,
            static_cast<double>(volume.f_blocks) * volume.f_frsize / gib};
}

} // namespace

TEST_P(DiskMonitorLevelsTest, EachLevelReportedOnceWhileUnderIt)
{
    Reports reports;
    DiskMonitorLevels levels;
    levels.setDelegate(&reports);
    // The return value is checked at each reading, apart from the reports: it stays true while the
    // space is below 100 MiB, though the error is reported once. At exactly 100 MiB it is false.
    for (double freeSpace : GetParam().polls)
        EXPECT_EQ(levels.validateLevels(freeSpace), freeSpace < 100 * MiB) << freeSpace;
    EXPECT_EQ(reports.sequence, GetParam().reports);
}

// In "WarningRearmedOnlyAboveItsLevel", 50 reports the error and sets both flags, 200 clears only
// the error flag, 500 clears the warning flag, and 400 then reports the warning: "ew".
INSTANTIATE_TEST_SUITE_P(
    Polls, DiskMonitorLevelsTest,
    ::testing::Values(LevelsCase{"ExactlyTheWarningLevelIsEnough", {500 * MiB, 500 * MiB}, ""},
                      LevelsCase{"WarningOnceThenRearmedAbove", {499 * MiB, 499 * MiB, 501 * MiB, 499 * MiB}, "ww"},
                      LevelsCase{"StraightDropReportsTheErrorAlone", {1, 50 * MiB, 50 * MiB, 200 * MiB, 499 * MiB}, "e"},
                      LevelsCase{"WarningRearmedOnlyAboveItsLevel", {50 * MiB, 200 * MiB, 500 * MiB, 400 * MiB}, "ew"},
                      LevelsCase{"ErrorRearmedAtItsLevel", {99 * MiB, 100 * MiB, 99 * MiB}, "ee"},
                      LevelsCase{"WarningThenError", {3, 300 * MiB, 90 * MiB}, "we"},
                      LevelsCase{"UnreadableVolumeIsTheErrorOnce", {0, 0}, "e"}),
    [](const ::testing::TestParamInfo<LevelsCase>& info) { return std::string(info.param.name); });

TEST(DiskMonitorTest, NotYetMadeFolderIsMeasuredOnItsNearestParentAndNothingOnNoFolder)
{
    QTemporaryDir folder;
    const auto [free, total] = DiskMonitor::getDiskInformation(folder.path() + "/not/yet/made", std::nullopt);
    const auto [expectedFree, expectedTotal] = statvfsInGiB(folder.path());
    EXPECT_EQ(total, expectedTotal);
    EXPECT_NEAR(free, expectedFree, 0.5); // others write on this volume meanwhile
    EXPECT_GT(free, 0);
    EXPECT_EQ(DiskMonitor::getDiskInformation(QString(), std::nullopt), (std::pair<double, double>{0, 0}));
    // An empty drive path is not the same as no drive: it names a drive that cannot be read, so
    // the readable folder does not count either.
    EXPECT_EQ(DiskMonitor::getDiskInformation(folder.path(), QString()), (std::pair<double, double>{0, 0}));
}

TEST(DiskMonitorTest, RecordingsAreWrittenToTheCapturingFolder)
{
    EXPECT_EQ(DiskMonitor::folderToMonitor(), FilePaths::capturingDirectory());
}

TEST(DiskMonitorTest, PortableModeCountsTheRecordingsInProgressAsUsedOnTheDrive)
{
    QTemporaryDir root;
    qputenv("HALVORN_ROOT", root.path().toUtf8());
    ASSERT_TRUE(QDir().mkpath(FilePaths::capturingDirectory() + "/folder"));
    // One name is hidden and both must count: 512 + 256 MiB make the 0.75 GiB expected below. The
    // subfolder made above must add nothing.
    for (const auto& [name, size] : {std::pair{"a.mp4", 512 * 1024 * 1024}, std::pair{".b.bif", 256 * 1024 * 1024}}) {
        QFile file(FilePaths::capturingDirectory() + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size)); // sparse: takes no space of the volume
    }
    const auto [installed, installedTotal] = DiskMonitor::getDiskInformation(root.path(), std::nullopt);
    const auto [portable, portableTotal] = DiskMonitor::getDiskInformation(root.path(), root.path());
    qunsetenv("HALVORN_ROOT");
    EXPECT_EQ(portableTotal, installedTotal);
    // Folder and drive are the same volume here, so the two answers differ only by the recordings
    // subtracted from the drive. The tolerance allows for other programs writing between the two
    // measurements.
    EXPECT_NEAR(installed - portable, 0.75, 0.25);
}

// The spool and the drive on two file systems, each way round: in portable mode the monitor
// reports the one with less room, so a full spool is seen as well as a full drive.
TEST(DiskMonitorTest, PortableModeWatchesTheFolderRecordedToAndTheDrive)
{
    QTemporaryDir memory(QStringLiteral("/dev/shm/tavrin-volume-XXXXXX"));
    QTemporaryDir disk;
    // Equal figures mean that both folders are probably on one file system, where the test could
    // not tell which volume was reported.
    if (!memory.isValid() || statvfsInGiB(memory.path()) == statvfsInGiB(disk.path()))
        GTEST_SKIP() << "no second file system with another free space";
    for (const auto& [spool, drive] : {std::pair{&memory, &disk}, std::pair{&disk, &memory}}) {
        qputenv("HALVORN_ROOT", spool->path().toUtf8());
        const auto [free, total] = DiskMonitor::getDiskInformation(FilePaths::capturingDirectory(), drive->path());
        qunsetenv("HALVORN_ROOT");
        const auto onSpool = statvfsInGiB(spool->path());
        const auto onDrive = statvfsInGiB(drive->path());
        const auto& tighter = onSpool.first < onDrive.first ? onSpool : onDrive;
        // The total is compared exactly because it tells which volume was chosen. Nothing has been
        // recorded under this root, so nothing is subtracted from the drive's free space.
        EXPECT_EQ(total, tighter.second) << "spool " << spool->path().toStdString();
        EXPECT_NEAR(free, tighter.first, 0.5) << "spool " << spool->path().toStdString();
    }
}
