/*
 * Checks portable mode against real files in a scratch folder, with a fixed string in place of the
 * service's team answer. The cases cover when the mode is on, when the uploader counts as present,
 * and how settings are read and written back.
 */
#include "USBRecorderManager.h"

#include "FilePaths.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace {
class USBRecorderManagerTest : public ::testing::Test
{
protected:
    // The default null string plays a service that gave no answer. The lambda holds its own copy,
    // since the manager outlives the argument.
    USBRecorderManager manager(const QString& installedTeamId = QString()) const
    {
        return USBRecorderManager(m_scratch.filePath(QStringLiteral("portable")), [installedTeamId] { return installedTeamId; });
    }
    void writeConfig(const QByteArray& content) const
    {
        m_scratch.write(QStringLiteral("portable/USBConfig.xml"), content);
    }

    ScratchFolder m_scratch;
};
} // namespace

TEST_F(USBRecorderManagerTest, WithoutAConfigurationNothingIsLimited)
{
    const USBRecorderManager portable = manager(QStringLiteral("ABC"));
    EXPECT_FALSE(portable.USBMode());
    EXPECT_TRUE(portable.doTeamIDsMatch());
    EXPECT_TRUE(portable.lastSkippedVersionUpdate().isNull());
    // The setter must not create the file, or saving a setting would switch portable mode on.
    portable.setLastSkippedVersionUpdate(QStringLiteral("2.0"));
    EXPECT_FALSE(QFileInfo::exists(m_scratch.filePath(QStringLiteral("portable/USBConfig.xml"))));
}

TEST_F(USBRecorderManagerTest, TheUploaderIsUsedOnlyWithTheSameTeamAndWhenInstalled)
{
    // Each row pairs a configuration and a service answer with the expected presence. The "not
    // installed" row has matching teams and fails on the files alone; the empty and non-XML rows
    // have no root element, so no portable team is found.
    const struct {
        const char* name;
        QByteArray config;
        QString installedTeam;
        bool installed;
        bool present;
    } cases[] = {
        {"same team", "<c><teamid>ABC</teamid></c>", QStringLiteral("ABC"), true, true},
        {"letter case counts", "<c><teamid>abc</teamid></c>", QStringLiteral("ABC"), true, false},
        {"no teamid element", "<c/>", QStringLiteral(""), true, false},
        {"not installed", "<c><teamid>ABC</teamid></c>", QStringLiteral("ABC"), false, false},
        {"empty file", "", QStringLiteral("ABC"), true, false},
        {"not XML", "teamid=ABC", QStringLiteral("ABC"), true, false},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so that files installed for one row cannot make the uploader
        // present in the next.
        ScratchFolder scratch;
        const USBRecorderManager portable(scratch.filePath(QStringLiteral("p")), [&] { return c.installedTeam; });
        scratch.write(QStringLiteral("p/USBConfig.xml"), c.config);
        if (c.installed) {
            // Where the packaging installs them.
            scratch.write(QStringLiteral("usr/lib/halvorn-recorder/halvorn-tavrin-uploader"), "program");
            // Opening a file does not create its directory. The unit may stay empty, as only its
            // existence is tested.
            QDir().mkpath(FilePaths::launchDirectory());
            QFile(FilePaths::launchDirectory() + QStringLiteral("/halvorn-tavrin-uploader.socket")).open(QIODevice::WriteOnly);
        }
        // Holds for the empty and the non-XML file too: existence alone switches the mode on.
        EXPECT_TRUE(portable.USBMode()) << c.name;
        EXPECT_EQ(portable.uploaderPresent(), c.present) << c.name;
    }
}

TEST_F(USBRecorderManagerTest, WithoutAnAnswerFromTheServiceTheUploaderConfigurationDecides)
{
    writeConfig("<c><teamid>ABC</teamid></c>");
    // Neither the service nor a property list names a team yet, so there is nothing to match
    // "ABC".
    EXPECT_FALSE(manager().doTeamIDsMatch());
    m_scratch.write(QStringLiteral("var/lib/halvorn-recorder/Controller/Uploader.plist"),
                    "<plist version=\"1.0\"><dict><key>teamId</key><string>ABC</string></dict></plist>");
    EXPECT_TRUE(manager().doTeamIDsMatch());
}

TEST_F(USBRecorderManagerTest, ReadsTheLastElementAndWritesTheFirst)
{
    writeConfig("<c><lastSkippedVersionUpdate>1</lastSkippedVersionUpdate>"
                "<lastSkippedVersionUpdate>2</lastSkippedVersionUpdate><sendUsageData>False</sendUsageData></c>");
    const USBRecorderManager portable = manager();
    EXPECT_EQ(portable.lastSkippedVersionUpdate(), QStringLiteral("2"));
    portable.setLastSkippedVersionUpdate(QStringLiteral("3"));
    // The setter replaced the first value, so the elements now hold 3 and 2 and the reader still
    // returns the last.
    EXPECT_EQ(portable.lastSkippedVersionUpdate(), QStringLiteral("2"));
    // Reads the file again, which shows that the change reached the disk.
    EXPECT_EQ(portable.usbConfig()->childElements(QStringLiteral("lastSkippedVersionUpdate")).front()->text(),
              QStringLiteral("3"));
    EXPECT_EQ(portable.valueForUSBKey(QStringLiteral("sendUsageData")), QStringLiteral("False"));
}

TEST_F(USBRecorderManagerTest, SettingAMissingElementAppendsItAndWritesThePrettyFile)
{
    writeConfig("<c><teamid>T</teamid></c>");
    const USBRecorderManager portable = manager();
    portable.setLastSkippedVersionUpdate(QStringLiteral("5.0"));
    EXPECT_EQ(portable.lastSkippedVersionUpdate(), QStringLiteral("5.0"));
    QFile file(m_scratch.filePath(QStringLiteral("portable/USBConfig.xml")));
    file.open(QIODevice::ReadOnly);
    // The line break and two spaces show that the document was written out anew with indentation,
    // as the input was a single line.
    EXPECT_TRUE(file.readAll().contains("\n  <lastSkippedVersionUpdate>5.0</lastSkippedVersionUpdate>"));
}
