/*
 * Runs the os-release parser on files written to a temporary folder, then checks the lookup on the
 * machine that runs the tests.
 */
#include "SystemVersionCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SystemVersionCheckTest, ReadsVersionIdQuotedOrNot)
{
    QTemporaryDir folder;
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", QString("12")},
        {"ID=arch\nVERSION_ID=24.04\n", QString("24.04")},
        {"ID=rolling\n", std::nullopt},
        {"VERSION_ID=\"\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        QFile file(folder.filePath("os-release"));
        // The cases share one file name, so each must replace the content of the one before.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(SystemVersionCheck::systemVersionFromOsRelease(file.fileName()), expected) << content.constData();
    }
    EXPECT_EQ(SystemVersionCheck::systemVersionFromOsRelease(folder.filePath("missing")), std::nullopt);
}

TEST(SystemVersionCheckTest, ThisSystemHasAVersion)
{
    // This depends on the host: one of the two system files must have a non-empty VERSION_ID.
    EXPECT_TRUE(SystemVersionCheck::systemVersionAsString().has_value());
}

} // namespace
