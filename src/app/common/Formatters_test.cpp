/*
 * Checks two formatters: seconds turned into hours, minutes and seconds, and text held to a number
 * of characters. The elapsed-time cases make only static calls and need no application object. The
 * length cases call testApplication() first, because a refusal beeps through QApplication and the
 * last case builds a widget. That last case reaches the limit through QLineEdit and its validator
 * instead of calling the check directly.
 */
#include "ElapsedTimeFormatter.h"
#include "MaxLengthFormatter.h"
#include "TestApplication.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <limits>

TEST(ElapsedTimeFormatter, FormatsWholeSecondsAsHoursMinutesSeconds)
{
    // Fractions are cut, not rounded: 59.99 stays at 59 seconds. 360000 seconds are 100 hours, so
    // the hours may take a third digit. NaN and 1e300 have no usable whole number of seconds and
    // must give the zero text.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00"},       {59.99, "00:00:59"},         {60, "00:01:00"},
        {3661.5, "01:01:01"},  {86399, "23:59:59"},         {360000, "100:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"}, {1e300, "00:00:00"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(ElapsedTimeFormatter::stringFromTimeInterval(seconds), QString::fromLatin1(expected)) << seconds;
    EXPECT_EQ(ElapsedTimeFormatter::string(QVariant(61.0)), QStringLiteral("00:01:01"));
    // QVariant could convert this text to a number, so the case shows that the held type decides,
    // not whether a conversion exists.
    EXPECT_EQ(ElapsedTimeFormatter::string(QVariant(QStringLiteral("61"))), std::nullopt);
    QVariant untouched(5);
    EXPECT_TRUE(ElapsedTimeFormatter::getObjectValue(&untouched, QStringLiteral("00:00:01")));
    EXPECT_EQ(untouched, QVariant(5));
}

TEST(ElapsedTimeFormatter, AttributedStringCarriesTheDefaultAttributesOrNone)
{
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const auto withAttributes = ElapsedTimeFormatter::attributedString(QVariant(3661.0), bold);
    ASSERT_TRUE(withAttributes);
    EXPECT_EQ(withAttributes->text, QStringLiteral("01:01:01"));
    EXPECT_EQ(withAttributes->attributes.fontWeight(), QFont::Bold);

    const auto plain = ElapsedTimeFormatter::attributedString(QVariant(1.0), std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, QStringLiteral("00:00:01"));
    EXPECT_TRUE(plain->attributes.properties().isEmpty());

    EXPECT_FALSE(ElapsedTimeFormatter::attributedString(QVariant(QStringLiteral("1")), bold));
}

TEST(MaxLengthFormatter, RefusesOverTheLimitAndCutsBetweenCharacters)
{
    testApplication();
    MaxLengthFormatter formatter;
    EXPECT_EQ(formatter.maxLength(), 250);
    QString replacement, error;
    EXPECT_TRUE(formatter.isPartialStringValid(QString(250, u'a'), &replacement, &error));
    EXPECT_FALSE(formatter.isPartialStringValid(QString(251, u'a'), &replacement, &error));
    EXPECT_EQ(replacement, QString(250, u'a'));
    EXPECT_EQ(error, QStringLiteral("String too long"));

    formatter.setMaxLength(3);
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // two code units, one character
    EXPECT_TRUE(formatter.isPartialStringValid(QStringLiteral("ab") + face, nullptr, nullptr))
        << "three characters, four code units";
    // Four characters exceed the limit of 3, but the cut is measured in code units: one for the
    // letter and two for the face make 3, so two characters remain.
    EXPECT_FALSE(formatter.isPartialStringValid(QStringLiteral("a") + face + face + QStringLiteral("c"), &replacement, nullptr));
    EXPECT_EQ(replacement, QStringLiteral("a") + face);
    EXPECT_FALSE(formatter.isPartialStringValid(QStringLiteral("ab") + face + face, &replacement, nullptr));
    EXPECT_EQ(replacement, QStringLiteral("ab")) << "the limit falls inside the first face";
    EXPECT_FALSE(formatter.isPartialStringValid(QStringLiteral("aa") + QStringLiteral("a") + face, &replacement, nullptr));
    EXPECT_EQ(replacement, QStringLiteral("aaa"));
    // Unit 3 would part the first e from its accent, so the cut moves back to 2.
    const QString accented = QStringLiteral("e\u0301");  // e and a combining accent: one character
    EXPECT_FALSE(formatter.isPartialStringValid(QStringLiteral("ab") + accented + accented, &replacement, nullptr));
    EXPECT_EQ(replacement, QStringLiteral("ab")) << "the limit falls inside the accented e";

    EXPECT_EQ(MaxLengthFormatter::string(QVariant(3)), std::nullopt);
    EXPECT_EQ(MaxLengthFormatter::string(QVariant(QStringLiteral("x"))), QStringLiteral("x"));
}

TEST(MaxLengthFormatter, KeepsATextFieldWithinTheLimit)
{
    testApplication();
    QLineEdit field;
    auto* formatter = new MaxLengthFormatter(&field);
    formatter->setMaxLength(5);
    field.setValidator(formatter);
    field.insert(QStringLiteral("abcdefgh"));
    EXPECT_EQ(field.text(), QStringLiteral("abcde"));
}
