/*
 * Checks how the full version is put together and how a bundle's version is read, using a
 * temporary folder as the bundle.
 */
#include "BundleVersion.h"

#include "PropertyList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(BundleVersionTest, FullVersionAppendsTheBuildNumber)
{
    EXPECT_FALSE(BundleVersion::mainBundleVersion().isEmpty());
    EXPECT_EQ(BundleVersion::fullBundleVersion(),
              BundleVersion::mainBundleVersion() + "." + BundleVersion::buildNumber());
}

TEST(BundleVersionTest, AnotherBundlesVersionComesFromItsInformationDictionary)
{
    QTemporaryDir bundle;
    EXPECT_TRUE(BundleVersion::versionForBundle(bundle.path()).isNull()) << "no dictionary";
    // The two keys get different values, so reading CFBundleVersion instead of the short version
    // would give 1801 and fail below.
    ASSERT_TRUE(PropertyList::write(bundle.filePath(QStringLiteral("Info.plist")),
                                    QVariantMap{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("7.6.4")},
                                                {QStringLiteral("CFBundleVersion"), QStringLiteral("1801")}}));
    EXPECT_EQ(BundleVersion::versionForBundle(bundle.path()), QStringLiteral("7.6.4"));
    // A folder that does not exist must answer like one without a dictionary: a null string.
    EXPECT_TRUE(BundleVersion::versionForBundle(bundle.filePath(QStringLiteral("absent"))).isNull());
}

} // namespace
