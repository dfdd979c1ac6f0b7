/*
 * Checks that arrayForKey wraps a lone map, passes a list through unchanged and returns nothing
 * for a missing key or a receiver that is no map.
 */
#include "Aggregations.h"

#include <gtest/gtest.h>

namespace {

TEST(AggregationsTest, OneEntryStandsForAListOfOne)
{
    const QVariantMap profile{{"id", "7"}};
    const QVariantList profiles{profile, QVariantMap{{"id", "8"}}};
    const QVariant answer = QVariantMap{{"single", profile}, {"many", profiles}};

    EXPECT_EQ(Aggregations::arrayForKey(answer, "single"), QVariantList{profile});
    EXPECT_EQ(Aggregations::arrayForKey(answer, "many"), profiles);
    EXPECT_EQ(Aggregations::arrayForKey(answer, "absent"), std::nullopt);
}

TEST(AggregationsTest, NullOrNonDictionaryReceiverHasNoEntries)
{
    // Both receivers fail the type check, so no key is looked up.
    EXPECT_EQ(Aggregations::arrayForKey(QVariant(), "key"), std::nullopt);
    EXPECT_EQ(Aggregations::arrayForKey(QVariant(QStringLiteral("text")), "key"), std::nullopt);
}

} // namespace
