#include "DeliveryGate.h"

#include <gtest/gtest.h>

#include <future>

using QVXCapture::DeliveryGate;
using Entry = DeliveryGate::Entry;

// Every input learns once of each opening, at the start and after a pause, so
// that it can tell what it read before from what it reads after.
TEST(DeliveryGate, EveryInputLearnsOfEachOpeningOnce)
{
    DeliveryGate gate;
    uint64_t first = 0;
    uint64_t second = 0;
    auto waiting = std::async(std::launch::async, [&] { return gate.enter(first); });
    gate.open();
    EXPECT_EQ(waiting.get(), Entry::Reopened);
    EXPECT_EQ(gate.enter(second), Entry::Reopened);
    for (uint64_t* seen : {&first, &second}) {
        ASSERT_EQ(gate.enter(*seen), Entry::Deliver);
        gate.leave();
    }

    gate.pause();
    gate.open();
    EXPECT_EQ(gate.enter(first), Entry::Reopened);
    ASSERT_EQ(gate.enter(first), Entry::Deliver);
    gate.leave();
    EXPECT_EQ(gate.deliveredCount(), 3u);

    gate.stop();
    EXPECT_EQ(gate.enter(first), Entry::Stopped);
}
