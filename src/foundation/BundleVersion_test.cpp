#include "BundleVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(BundleVersionTest, FullVersionAppendsTheBuildNumber)
{
    EXPECT_FALSE(BundleVersion::mainBundleVersion().isEmpty());
    EXPECT_EQ(BundleVersion::fullBundleVersion(),
              BundleVersion::mainBundleVersion() + "." + BundleVersion::buildNumber());
}

} // namespace
