/*
 * Feeds whole request lines to resultsOfRequestLine and compares the complete map, so an
 * unexpected entry fails as well as a missing one.
 */
#include "LoginCallbackParser.h"

#include <gtest/gtest.h>

namespace {
using Entries = QMap<QString, QString>;

struct ParseCase {
    // Becomes part of the test's name, so it must be unique and hold just letters and digits.
    const char* name;
    const char* message;
    Entries expected;
};

class CallbackParsing : public ::testing::TestWithParam<ParseCase>
{
};
} // namespace

TEST_P(CallbackParsing, ReadsTheEntriesOfTheRequestLine)
{
    EXPECT_EQ(LoginCallbackParser::resultsOfRequestLine(QString::fromUtf8(GetParam().message)),
              GetParam().expected);
}

// In the second case "a=b=c" splits into three parts and "flag" into one, so both are skipped. In
// the third, decoding before the split would turn a%26b%3Dc into a&b=c and break it into a false
// entry b. The icon request and the empty line have no word with "success" and give no entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallbackParsing,
    ::testing::Values(
        ParseCase{"fiveEntries",
                  "GET /?success=true&username=demo&email=demo%40example.invalid&displayname=Demo%20Presenter"
                  "&authcode=0123456789abcdef0123456789abcdef HTTP/1.1",
                  {{"success", "true"},
                   {"username", "demo"},
                   {"email", "demo@example.invalid"},
                   {"displayname", "Demo Presenter"},
                   {"authcode", "0123456789abcdef0123456789abcdef"}}},
        ParseCase{"piecesWithoutOneEqualsSignAreSkippedAndTheLastValueWins",
                  "GET /?success=false&a=b=c&flag&error=first&error=second HTTP/1.1",
                  {{"success", "false"}, {"error", "second"}}},
        ParseCase{"splitBeforeDecoding", "GET /?success=true&username=a%26b%3Dc HTTP/1.1",
                  {{"success", "true"}, {"username", "a&b=c"}}},
        ParseCase{"utf8", "GET /?success=true&displayname=Zo%C3%AB HTTP/1.1",
                  {{"success", "true"}, {"displayname", QString::fromUtf8("Zo\xC3\xAB")}}},
        ParseCase{"iconRequest", "GET /favicon.ico HTTP/1.1", {}},
        ParseCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });
