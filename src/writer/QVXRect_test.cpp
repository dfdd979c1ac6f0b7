/*
 * Checks the rectangle conversions in both directions, first with values that survive the round
 * trip and then with values that are cut to 16 bits or lose their fraction.
 */
#include "QVXRect.h"

#include <gtest/gtest.h>

namespace {

// The struct has no comparison of its own; this one lets the tests check all four fields at once.
bool operator==(const tagQVXRect& a, const tagQVXRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(QVXRect, EdgeRectangleRoundTrip)
{
    tagQVXRect rect = QVXRectCreate(10, 20, 30, 40);
    QDRect edges {};
    QVXRectConvertToQTRect(&rect, &edges);
    EXPECT_EQ(edges.top, 20);
    EXPECT_EQ(edges.left, 10);
    EXPECT_EQ(edges.bottom, 60);
    EXPECT_EQ(edges.right, 40);
    tagQVXRect back {};
    QVXRectCreateFromQTRect(&back, &edges);
    EXPECT_TRUE(back == rect);
}

TEST(QVXRect, EdgesAreCutToSixteenBits)
{
    tagQVXRect rect = QVXRectCreate(32767, -5, 2, 70000);
    QDRect edges {};
    QVXRectConvertToQTRect(&rect, &edges);
    EXPECT_EQ(edges.left, 32767);
    // 32767 + 2 is 32769, which wraps to 32769 - 65536 = -32767.
    EXPECT_EQ(edges.right, -32767);
    // -5 + 70000 is 69995, also beyond 16 bits.
    EXPECT_EQ(edges.bottom, static_cast<int16_t>(69995));
}

TEST(QVXRect, FloatRectanglesTruncateTowardZero)
{
    tagQVXRect rect = QVXRectCreate(-3, 4, 5, 6);
    const FloatRect floatRect = cgRectFromQVXRect(rect);
    EXPECT_EQ(floatRect.origin.x, -3.0);
    EXPECT_EQ(floatRect.size.height, 6.0);
    FloatRect converted {};
    QVXRectConvertToCGRect(&rect, &converted);
    EXPECT_TRUE(qvxRectFromCGRect(converted) == rect);

    // Negative and positive fractions together tell truncation from rounding down: -1.7 must give
    // -1, not -2, and -0.5 must give 0.
    FloatRect fractional { { -1.7, 2.9 }, { 3.99, -0.5 } };
    tagQVXRect truncated {};
    QVXRectCreateFromCGRect(&truncated, fractional);
    EXPECT_TRUE(truncated == QVXRectCreate(-1, 2, 3, 0));
}

} // namespace
