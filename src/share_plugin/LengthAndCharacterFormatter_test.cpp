/*
 * Checks the formatter in two ways: a table of texts goes straight to validate(), covering both
 * sides of each length limit, and a real line edit shows what a refusal does to typed text. The
 * table test also checks the description left behind.
 */
#include "LengthAndCharacterFormatter.h"

#include "TestApplication.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using VorleskTavrin::LengthAndCharacterFormatter;

namespace {
// A maxLength of 0 means that the formatter keeps its default of 249.
struct Case {
    const char* name;
    quint32 maxLength;
    QString invalid;
    QString proposed;
    bool accepted;
};

class LengthAndCharacterFormatterTest : public ::testing::TestWithParam<Case>
{
};

// U+1F600 is two UTF-16 units, as the server counts it.
const QString emoji = QString::fromUtf16(u"\U0001F600");

// The emoji cases show the counting by UTF-16 units: 248 letters and one emoji make 250 and just
// fit, while 249 and one emoji make 251 and are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, LengthAndCharacterFormatterTest,
    ::testing::Values(Case{"default_249", 0, {}, QString(249, u'a'), true},
                      Case{"default_250", 0, {}, QString(250, u'a'), false},
                      Case{"set_500_500", 500, {}, QString(500, u'a'), true},
                      Case{"set_500_501", 500, {}, QString(501, u'a'), false},
                      Case{"set_250_emoji_counts_two", 250, {}, QString(248, u'a') + emoji, true},
                      Case{"set_250_emoji_over", 250, {}, QString(249, u'a') + emoji, false},
                      Case{"empty", 250, {}, QString(), true},
                      Case{"invalid_character", 250, QStringLiteral("/\\"), QStringLiteral("a/b"), false},
                      Case{"valid_characters", 250, QStringLiteral("/\\"), QStringLiteral("a-b"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(LengthAndCharacterFormatterTest, AcceptsOrRefusesTheProposedText)
{
    TestApplication::ensure();
    LengthAndCharacterFormatter formatter;
    if (GetParam().maxLength)
        formatter.setMaxLength(GetParam().maxLength);
    formatter.setInvalidCharacters(GetParam().invalid);
    QString text = GetParam().proposed;
    int position = 0;
    EXPECT_EQ(formatter.validate(text, position) == QValidator::Acceptable, GetParam().accepted);
    // Uses the formatter's own limit, so it also holds for the cases that keep the default. A text
    // refused for its characters is expected to leave no description.
    const bool tooLong = quint64(GetParam().proposed.size()) > formatter.maxLength();
    EXPECT_EQ(formatter.errorDescription(), tooLong ? QStringLiteral("String too long.") : QString());
}
} // namespace

TEST(LengthAndCharacterFormatter, ARefusedEditLeavesTheFieldAsItWas)
{
    TestApplication::ensure();
    QLineEdit field;
    LengthAndCharacterFormatter formatter;
    formatter.setMaxLength(3);
    field.setValidator(&formatter);
    field.insert(QStringLiteral("abc"));
    // Would make four characters where three are allowed, so the field refuses the whole
    // insertion.
    field.insert(QStringLiteral("d"));
    EXPECT_EQ(field.text(), QStringLiteral("abc"));
}
