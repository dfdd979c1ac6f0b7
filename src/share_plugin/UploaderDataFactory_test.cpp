/*
 * Pins down the dictionaries exchanged with the uploader service by comparing exact keys and
 * values. Two tests build presentations through their setters and serialize them, one as a movie
 * with login and profile, the other as an image without either. The last goes the other way, from
 * hand-written replies to login info and profiles, with missing and partial replies among them. No
 * service is needed, since each call works only on the values passed in.
 */
#include "UploaderDataFactory.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
TavrinProfile uploadProfile()
{
    TavrinProfile profile;
    profile.profileId = QStringLiteral("201");
    return profile;
}

// Each value is distinct, so a swap between fields would show in the comparison.
TavrinAuthenticationInfoPtr login()
{
    auto info = std::make_shared<TavrinAuthenticationInfo>();
    info->setAuthCode(QStringLiteral("code-1"));
    info->setUserName(QStringLiteral("Ada"));
    info->setFullName(QStringLiteral("Ada Lovelace"));
    info->setEmail(QStringLiteral("ada@example.invalid"));
    return info;
}
} // namespace

TEST(UploaderDataFactory, MovieAttributesMetadataAndFiles)
{
    // No capture type is set, so this covers the default, which must yield trims and a duration.
    TavrinPresentation movie;
    movie.setTitle(QStringLiteral("Week 1"));
    movie.setPresentationDescription(QStringLiteral("Intro"));
    // One hour ahead of UTC, so 14:03:12 must come out as 13:03:12 +0000.
    movie.setStartTime(QDateTime(QDate(2018, 11, 5), QTime(14, 3, 12), QTimeZone(3600)));
    // The fractional width shows rounding to a whole number: 1279.6 becomes 1280, both in the file
    // entry and in 1280x720.
    movie.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/c/temp_1.mp4")), 2900, 1279.6, 720);
    movie.setEndTrimTime(2900);
    movie.setXMPFileWithPath(QUrl::fromLocalFile(QStringLiteral("/c/temp_2.xmp")));
    const TavrinProfile profile = uploadProfile();
    const TavrinAuthenticationInfoPtr info = login();

    const QVariantMap attributes = UploaderDataFactory::serializePresentation(movie, &profile, info.get());
    EXPECT_EQ(attributes.value(QStringLiteral("version")), QStringLiteral("2.0.0"));
    EXPECT_EQ(attributes.value(QStringLiteral("authCode")), QStringLiteral("code-1"));
    EXPECT_EQ(attributes.value(QStringLiteral("diagnosticInfo")), QStringLiteral(""));
    const QVariantMap metadata = attributes.value(QStringLiteral("metadata")).toMap();
    // Compares the whole map, so an extra or missing key fails too. Numbers are expected as text,
    // and startTrimPoint must be 0 although the test never sets it.
    EXPECT_EQ(metadata, (QVariantMap{{QStringLiteral("profileId"), QStringLiteral("201")},
                                     {QStringLiteral("userName"), QStringLiteral("Ada")},
                                     {QStringLiteral("presenterName"), QStringLiteral("Ada Lovelace")},
                                     {QStringLiteral("presenterEmail"), QStringLiteral("ada@example.invalid")},
                                     {QStringLiteral("presentationTitle"), QStringLiteral("Week 1")},
                                     {QStringLiteral("presentationDescription"), QStringLiteral("Intro")},
                                     {QStringLiteral("presentationStartTime"), QStringLiteral("2018-11-05 13:03:12 +0000")},
                                     {QStringLiteral("startTrimPoint"), QStringLiteral("0")},
                                     {QStringLiteral("endTrimPoint"), QStringLiteral("2900")},
                                     {QStringLiteral("presentationDuration"), QStringLiteral("2900")},
                                     {QStringLiteral("presentationMaxResolution"), QStringLiteral("1280x720")}}));

    const QVariantList files = UploaderDataFactory::serializeFiles(movie.allFiles());
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(0).toMap(), (QVariantMap{{QStringLiteral("path"), QStringLiteral("/c/temp_1.mp4")},
                                                {QStringLiteral("type"), 0},
                                                {QStringLiteral("order"), 0},
                                                {QStringLiteral("fileWidth"), QStringLiteral("1280")},
                                                {QStringLiteral("fileHeight"), QStringLiteral("720")},
                                                {QStringLiteral("fileDuration"), QStringLiteral("2900")}}));
    // The XMP entry has no size or duration keys. Its order is 0 although it is second in the
    // list, so order isn't the list position.
    EXPECT_EQ(files.at(1).toMap(), (QVariantMap{{QStringLiteral("path"), QStringLiteral("/c/temp_2.xmp")},
                                                {QStringLiteral("type"), 12},
                                                {QStringLiteral("order"), 0}}));
}

TEST(UploaderDataFactory, AnImageHasNoTrimsAndAnEmptyDuration)
{
    TavrinPresentation image;
    image.setCaptureType(TavrinCaptureTypeImage);
    image.addImageFile(QUrl::fromLocalFile(QStringLiteral("/c/s.png")), 800, 600);
    const QVariantMap metadata =
        UploaderDataFactory::serializePresentation(image, nullptr, nullptr).value(QStringLiteral("metadata")).toMap();
    // Tests that the key is absent, not that its value is empty.
    EXPECT_FALSE(metadata.contains(QStringLiteral("startTrimPoint")));
    EXPECT_FALSE(metadata.contains(QStringLiteral("presentationDuration")));
    EXPECT_EQ(metadata.value(QStringLiteral("presentationMaxResolution")), QStringLiteral("800x600"));
    const QVariantMap file = UploaderDataFactory::serializeFiles(image.allFiles()).first().toMap();
    EXPECT_EQ(file.value(QStringLiteral("type")), 18);
    EXPECT_EQ(file.value(QStringLiteral("fileDuration")), QStringLiteral(""));
}

TEST(UploaderDataFactory, RepliesReadBack)
{
    const TavrinAuthenticationInfoPtr info = UploaderDataFactory::deserializeAuthInfo(
        {{QStringLiteral("authCode"), QStringLiteral("c")}, {QStringLiteral("userDisplayName"), QStringLiteral("Ada L")}});
    EXPECT_EQ(info->authCode(), QStringLiteral("c"));
    EXPECT_EQ(info->fullName(), QStringLiteral("Ada L"));
    // The reply has no user name; the password sign-in adds it afterwards.
    EXPECT_TRUE(info->userName().isNull());

    // One profile arrives as a bare map, not as a list of one, and must still give a list with one
    // entry.
    const QVariantMap single{{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("title"), QStringLiteral("One")}};
    const auto one = UploaderDataFactory::deserializeProfiles(
        QVariantMap{{QStringLiteral("profileList"), QVariantMap{{QStringLiteral("profile"), single}}}});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1);
    EXPECT_EQ(one->first()->profileId, QStringLiteral("7"));
    // The reply has neither flag, so these are defaults, kept as text and not as booleans.
    EXPECT_EQ(one->first()->supportsVideos, QStringLiteral("True"));
    EXPECT_EQ(one->first()->supportsImages, QStringLiteral("False"));
    // Three near misses with different results: no reply gives no value, a reply without
    // profileList gives an empty list, and a profileList without a profile gives no value again.
    EXPECT_FALSE(UploaderDataFactory::deserializeProfiles(std::nullopt));
    EXPECT_TRUE(UploaderDataFactory::deserializeProfiles(QVariantMap{})->isEmpty());
    EXPECT_FALSE(UploaderDataFactory::deserializeProfiles(QVariantMap{{QStringLiteral("profileList"), QVariantMap{}}}));
}
