/*
 * Checks where the installation file lies, that a root-owned file of mode 0644 is read, and that a
 * missing, group- or world-writable, linked or malformed file gives an empty dictionary. The
 * fixture writes real files at the path the class itself reports.
 */
#include "InstallationSettings.h"

#include "ScratchFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray installationFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>fileDirectory</key><string>/srv/files</string></dict></plist>
)";

class InstallationSettingsTest : public testing::Test
{
protected:
    // The mode is set by chmod after writing, because the umask limits the mode a new file is
    // created with.
    void write(const QByteArray& content, mode_t mode)
    {
        QDir().mkpath(QFileInfo(InstallationSettings::path()).path());
        QFile file(InstallationSettings::path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), mode), 0);
    }

    ScratchFolder scratch;
};

TEST_F(InstallationSettingsTest, LivesBelowTheRoot)
{
    EXPECT_EQ(InstallationSettings::path(),
              qEnvironmentVariable("HALVORN_ROOT") + "/etc/halvorn-recorder/installation.plist");
}

TEST_F(InstallationSettingsTest, ReadsARootOwnedFileWritableByRootAlone)
{
    // A file made by another user carries that user's id, and values() accepts only id 0.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the file must belong to root";
    write(installationFile, 0644);
    EXPECT_EQ(InstallationSettings::value("fileDirectory").toString(), "/srv/files");
}

TEST_F(InstallationSettingsTest, RefusesWhatOthersCouldHaveWritten)
{
    QString reason;
    // Nothing has been written yet in this test, so the open itself fails and has to give a
    // reason.
    EXPECT_TRUE(InstallationSettings::values(&reason).isEmpty());
    EXPECT_FALSE(reason.isEmpty());

    // 0664 adds only the group's write bit and 0646 only the one for others, so each bit is tried
    // alone.
    for (const mode_t mode : {0664, 0646}) {
        write(installationFile, mode);
        EXPECT_TRUE(InstallationSettings::values().isEmpty()) << std::oct << mode;
    }

    // The earlier file must go first, since QFile::link does not overwrite. The decoy holds valid
    // content, so the link is the thing refused.
    QFile::remove(InstallationSettings::path());
    QFile decoy(QDir(qEnvironmentVariable("HALVORN_ROOT")).filePath("decoy.plist"));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    decoy.write(installationFile);
    decoy.close();
    ASSERT_TRUE(QFile::link(decoy.fileName(), InstallationSettings::path()));
    EXPECT_TRUE(InstallationSettings::values().isEmpty());

    // Without this removal, write() would follow the link and change the decoy instead.
    QFile::remove(InstallationSettings::path());
    write("not a property list", 0644);
    EXPECT_TRUE(InstallationSettings::values().isEmpty());
}

} // namespace
