/*
 * Compares the forwarded values with literal numbers, so a changed constant fails here until the
 * test is changed too.
 */
#include "TavrinConstantsBridge.h"

#include <gtest/gtest.h>

TEST(TavrinConstantsBridge, GivesTheCaptureConstants)
{
    EXPECT_EQ(TavrinConstantsBridge::fps(), 15);
    EXPECT_DOUBLE_EQ(TavrinConstantsBridge::pipScale(), 0.3);
    EXPECT_DOUBLE_EQ(TavrinConstantsBridge::pipScaleFromTrailingEdge(), 0.02);
    EXPECT_DOUBLE_EQ(TavrinConstantsBridge::pipScaleFromBottomEdge(), 0.05);
}
