/*
 * Pins the exact paths, with the environment pointed at a scratch folder so that created folders
 * stay inside it. Two tests also read files from the packaging folder, to keep the code in step
 * with what gets installed: the service unit has to start the program at the path the code gives,
 * and the installed configuration has to hold certain keys and lack others.
 */
#include "FilePaths.h"
#include "PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Setting all four variables before each test also undoes what an earlier test changed or unset.
class FilePathsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            qputenv(variable, scratch.path().toUtf8());
    }

    QTemporaryDir scratch;
};

TEST_F(FilePathsTest, SystemFoldersLiveBelowTheRoot)
{
    const QString root = scratch.path();
    // The expected halves leave out the root, which the loop below puts in front.
    const std::pair<QString, QString> folders[] = {
        {FilePaths::baseDirectory(), "/var/spool/halvorn-recorder"},
        {FilePaths::capturingDirectory(), "/var/spool/halvorn-recorder/Capturing"},
        {FilePaths::importingDirectory(), "/var/spool/halvorn-recorder/Importing"},
        {FilePaths::recordingsDirectory(), "/var/spool/halvorn-recorder/Recordings"},
        {FilePaths::queuedDirectory(), "/var/spool/halvorn-recorder/Queued"},
        {FilePaths::uploaderDirectory(), "/var/lib/halvorn-recorder"},
        {FilePaths::controllerDirectory(), "/var/lib/halvorn-recorder/Controller"},
        {FilePaths::uploaderPlistPath(), "/var/lib/halvorn-recorder/Controller/Uploader.plist"},
        {FilePaths::uploaderProgramPath(), "/usr/lib/halvorn-recorder/halvorn-tavrin-uploader"},
        {FilePaths::systemLogDirectory(), "/var/log/halvorn-recorder"},
        {FilePaths::launchDirectory(), "/lib/systemd/system"},
        {FilePaths::uploaderSocketPath(), "/run/halvorn-recorder/uploader.sock"},
    };
    for (const auto& [actual, expected] : folders)
        EXPECT_EQ(actual, root + expected);
    // Comes after all the system accessors have run, so a folder created by one of them on the
    // capturing path would show.
    EXPECT_FALSE(QFileInfo::exists(FilePaths::capturingDirectory())) << "accessors create nothing";
}

TEST_F(FilePathsTest, WithoutRootSystemFoldersAreTheSystemOnes)
{
    // Unset, the variable reads as an empty string, and the paths begin at the real top of the
    // file system.
    qunsetenv("HALVORN_ROOT");
    EXPECT_EQ(FilePaths::capturingDirectory(), "/var/spool/halvorn-recorder/Capturing");
    EXPECT_EQ(FilePaths::controllerDirectory(), "/var/lib/halvorn-recorder/Controller");
}

TEST_F(FilePathsTest, TheUploaderProgramIsWhereTheServiceUnitStartsIt)
{
    // The unit file names the installed path, so a scratch root in front would make the comparison
    // fail.
    qunsetenv("HALVORN_ROOT");
    QFile unit(QStringLiteral(TAVRIN_PACKAGING_DIR "/systemd/halvorn-tavrin-uploader.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList starts;
    while (!unit.atEnd()) {
        const QString line = QString::fromUtf8(unit.readLine()).trimmed();
        // Keeps the program and drops its arguments: "ExecStart=/usr/lib/x --flag" gives
        // "/usr/lib/x".
        if (line.startsWith(QStringLiteral("ExecStart=")))
            starts.append(line.mid(int(qstrlen("ExecStart="))).section(u' ', 0, 0));
    }
    // Comparing whole lists also demands exactly one start line; none or two would fail.
    EXPECT_EQ(starts, QStringList{FilePaths::uploaderProgramPath()});
}

TEST_F(FilePathsTest, TheInstalledConfigurationHoldsEveryStartValueButNoFolderOrTrustKey)
{
    const auto installed = PropertyList::readDictionary(QStringLiteral(TAVRIN_PACKAGING_DIR "/Uploader.plist"));
    ASSERT_TRUE(installed);
    // These checks do not stop at the first failure, so one run names every key that is missing.
    for (const char* key : {"defaultServer", "apiKey", "teamId", "FlexibleAPIVersion", "UploaderVersion",
                            "RESTNumberOfAttempts", "NumberOfAttemptsPerChunk", "NumberOfAttemptsBeforeRedirection",
                            "DefaultChunkSize", "MaxChunkSize", "PauseBetweenUploads", "DisableUploads",
                            "IgnoreSslCertificateErrors", "sendUsageData", "monitorLostAudio"})
        EXPECT_TRUE(installed->contains(QString::fromUtf8(key))) << key;
    EXPECT_EQ(installed->value(QStringLiteral("FlexibleAPIVersion")), QStringLiteral("A"));
    // The reverse check: a key from this list found in the installed file fails the test.
    for (const char* key : {"spoolDirectory", "fileDirectory", "finishedDirectory", "SslCertificateAuthorityFile"})
        EXPECT_FALSE(installed->contains(QString::fromUtf8(key))) << key << " belongs to the root-only installation file";
}

TEST_F(FilePathsTest, UserFoldersFollowTheDataHome)
{
    // Differs from HOME here, so the result shows which of the two variables was followed.
    qputenv("XDG_DATA_HOME", (scratch.path() + "/data").toUtf8());
    EXPECT_EQ(FilePaths::tavrinAppSupportDirectory(), scratch.path() + "/data/halvorn-recorder");
}

// The second call finds the folder already there and has to give the same answer. The data home is
// the scratch folder itself, so the path has no part in between.
TEST_F(FilePathsTest, DisasterRecoveryFolderIsCreatedAtEveryCall)
{
    const QString expected = scratch.path() + "/halvorn-recorder/Presentations";
    EXPECT_EQ(FilePaths::disasterRecoveryDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(FilePaths::disasterRecoveryDirectory(), expected);
    EXPECT_EQ(FilePaths::recordingSessionUrl(), QUrl::fromLocalFile(expected + "/RecordingSession.plist"));
}

TEST_F(FilePathsTest, DisasterRecoveryFolderThatCannotBeCreatedIsNothing)
{
    // A plain file where the parent folder should be makes the creation fail for root as well,
    // which taking away permissions would not.
    QFile blocker(scratch.path() + "/halvorn-recorder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The error goes to standard output through printf. Both calls below print it; the check looks
    // at the beginning of the captured text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(FilePaths::disasterRecoveryDirectory(), std::nullopt);
    EXPECT_EQ(FilePaths::recordingSessionUrl(), std::nullopt);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("ERROR creating directory: "));
}

TEST_F(FilePathsTest, PortableFolderSitsBesideTheExecutable)
{
    // The running executable is the test program, so the portable folder is expected beside it.
    const QString executableFolder = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath();
    EXPECT_EQ(FilePaths::usbBaseDirectory(), executableFolder + "/Halvorn Recorder");
    EXPECT_EQ(FilePaths::usbRecordingsDirectory(), executableFolder + "/Halvorn Recorder/Recordings");
}

} // namespace
