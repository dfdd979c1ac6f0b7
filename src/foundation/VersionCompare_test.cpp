/*
 * Checks the version comparison with a table of pairs and their expected sign, then checks that
 * the named predicates agree with that ordering.
 */
#include "VersionCompare.h"

#include <gtest/gtest.h>

namespace {

struct VersionPair
{
    const char* version;
    const char* other;
    int expected;
};

class VersionCompareTest : public testing::TestWithParam<VersionPair>
{
};

TEST_P(VersionCompareTest, ComparesComponentByComponent)
{
    const VersionPair& pair = GetParam();
    EXPECT_EQ(VersionCompare::compareToVersion(pair.version, pair.other), pair.expected)
        << pair.version << " vs " << pair.other;
    // Swapping the two versions must flip the sign; an expected 0 stays 0, so equality is checked
    // both ways.
    EXPECT_EQ(VersionCompare::compareToVersion(pair.other, pair.version), -pair.expected);
}

// Besides plain ordering, the pairs fix the odd inputs: an empty text counts as 0, "0b3" is read
// by its leading 0, and "x" without a leading digit counts as 0, which makes "x.1" equal "0.1".
INSTANTIATE_TEST_SUITE_P(Pairs, VersionCompareTest,
                         testing::Values(VersionPair{"1.1.0", "2.0.0", -1}, VersionPair{"2.0.0", "2", 0},
                                         VersionPair{"", "2.0.0", -1}, VersionPair{"", "0.0", 0},
                                         VersionPair{"1.10", "1.9", 1}, VersionPair{"5.2.1", "5.2.1.1", -1},
                                         VersionPair{"2.0b3", "2.0", 0}, VersionPair{"x.1", "0.1", 0}));

TEST(VersionCompareTest, PredicatesFollowTheComparison)
{
    EXPECT_TRUE(VersionCompare::versionIsEqualTo("2.0", "2.0.0"));
    EXPECT_TRUE(VersionCompare::versionIsLessThan("1.1.0", "2.0.0"));
    EXPECT_TRUE(VersionCompare::versionIsGreaterThan("2.0.1", "2.0.0"));
    EXPECT_TRUE(VersionCompare::versionIsLessThanOrEqualTo("2.0", "2.0.0"));
    EXPECT_FALSE(VersionCompare::versionIsLessThanOrEqualTo("2.1", "2.0.0"));
    EXPECT_TRUE(VersionCompare::versionIsGreaterThanOrEqualTo("2.0.0", "2"));
    EXPECT_FALSE(VersionCompare::versionIsGreaterThanOrEqualTo("1.9", "2"));
}

} // namespace
