/*
 * Checks the number and Boolean parsers and the unsigned formatter against literal texts. The
 * leading-number cases run as one parameterized test, while the others loop over or list their
 * inputs.
 */
#include "StringConversions.h"

#include <gtest/gtest.h>

namespace {

// One input text and the integer expected from its start.
struct LeadingNumber
{
    const char* text;
    qint64 value;
};

class LeadingNumberTest : public testing::TestWithParam<LeadingNumber>
{
};

TEST_P(LeadingNumberTest, ReadsTheLeadingInteger)
{
    EXPECT_EQ(StringConversions::qvxLongLongValue(QString::fromUtf8(GetParam().text)), GetParam().value)
        << GetParam().text;
}

// The cases cover trailing text, signs without digits, a fraction cut at its point, and both
// 64-bit limits, each reached exactly and overshot.
INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingNumberTest,
    testing::Values(LeadingNumber{"42abc", 42}, LeadingNumber{"abc", 0}, LeadingNumber{"-7", -7},
                    LeadingNumber{"  12", 12}, LeadingNumber{"\n+5 ", 5}, LeadingNumber{"", 0},
                    LeadingNumber{"-", 0}, LeadingNumber{"1.9", 1},
                    LeadingNumber{"9223372036854775807", std::numeric_limits<qint64>::max()},
                    LeadingNumber{"99999999999999999999", std::numeric_limits<qint64>::max()},
                    LeadingNumber{"-9223372036854775808", std::numeric_limits<qint64>::min()},
                    LeadingNumber{"-99999999999999999999", std::numeric_limits<qint64>::min()}));

TEST(StringConversionsTest, UnsignedTextIsDecimal)
{
    EXPECT_EQ(StringConversions::stringFromNSUInteger(0), "0");
    // The largest quint64 would come out as -1 if it passed through a signed type.
    EXPECT_EQ(StringConversions::stringFromNSUInteger(18446744073709551615ull), "18446744073709551615");
}

TEST(StringConversionsTest, BooleanTextAsTheBrowserAndServerSendIt)
{
    // " +01" passes the space, the sign and the zero before its 1 decides; in "-9" the sign has no
    // effect.
    for (const char* yes : {"true", "True", "YES", "y", "1", "7", " +01", "-9"})
        EXPECT_TRUE(StringConversions::boolValue(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"false", "False", "no", "0", "", "on", "00", " ", "+", "-0"})
        EXPECT_FALSE(StringConversions::boolValue(QString::fromLatin1(no))) << no;
}

} // namespace
