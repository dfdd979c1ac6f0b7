#include "UploaderConfiguration.h"

#include "PropertyList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(UploaderConfiguration, DefaultsApplyToAbsentKeys)
{
    const UploaderConfiguration empty;
    EXPECT_FALSE(empty.defaultServer());
    EXPECT_FALSE(empty.restTimeOut());
    EXPECT_EQ(empty.restNumberOfAttempts(), 1);
    EXPECT_EQ(empty.numberOfAttemptsPerChunk(), 5);
    EXPECT_EQ(empty.numberOfAttemptsBeforeRedirection(), 5);
    EXPECT_EQ(empty.defaultChunkSize(), 1000000);
    EXPECT_EQ(empty.maxChunkSize(), 4000000);
    EXPECT_EQ(empty.pauseBetweenUploads(), 5);
    EXPECT_FALSE(empty.disableUploads());
    EXPECT_FALSE(empty.ignoreSslCertificateErrors()) << "certificates are verified unless configured otherwise";
}

TEST(UploaderConfiguration, NumbersAndFlagsReadFromNumbersOrTexts)
{
    struct Case {
        const char* name;
        QVariant value;
        int chunkSize;
        bool flag;
    };
    const Case cases[] = {
        {"number", qint64(2000000), 2000000, true},
        {"digit string", QStringLiteral("2000000"), 2000000, true},
        {"zero", QStringLiteral("0"), 0, false},
        {"boolean", true, 1, true},
        {"word", QStringLiteral("true"), 0, true},
    };
    for (const auto& testCase : cases) {
        const UploaderConfiguration configuration({{QStringLiteral("DefaultChunkSize"), testCase.value},
                                                   {QStringLiteral("DisableUploads"), testCase.value},
                                                   {QStringLiteral("IgnoreSslCertificateErrors"), testCase.value}});
        EXPECT_EQ(configuration.defaultChunkSize(), testCase.chunkSize) << testCase.name;
        EXPECT_EQ(configuration.disableUploads(), testCase.flag) << testCase.name;
        EXPECT_EQ(configuration.ignoreSslCertificateErrors(), testCase.flag) << testCase.name;
    }
}

TEST(UploaderConfiguration, ReadsTheFileAndTheSecretApartAndStoresANewServer)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Uploader.plist"));
    const QString secrets = folder.filePath(QStringLiteral("secrets.plist"));
    EXPECT_FALSE(UploaderConfiguration::read(path, secrets)) << "no file, no configuration";

    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{QStringLiteral("defaultServer"), QStringLiteral("a.example")},
                                                      {QStringLiteral("teamId"), QStringLiteral("T1")}}));
    ASSERT_TRUE(PropertyList::write(secrets, QVariantMap{{QStringLiteral("RESTSecretKey"), QStringLiteral("s")}}));
    const auto configuration = UploaderConfiguration::read(path, secrets);
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->defaultServer(), QStringLiteral("a.example"));
    EXPECT_EQ(configuration->secretKey(), QStringLiteral("s"));

    ASSERT_TRUE(UploaderConfiguration::storeDefaultServer(QStringLiteral("b.example/x"), path));
    const auto changed = UploaderConfiguration::read(path, secrets);
    EXPECT_EQ(changed->defaultServer(), QStringLiteral("b.example/x"));
    EXPECT_EQ(changed->teamId(), QStringLiteral("T1")) << "other keys are kept";
}

}  // namespace
