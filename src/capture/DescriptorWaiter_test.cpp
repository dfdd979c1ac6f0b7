#include "DescriptorWaiter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using QVXCapture::DescriptorWaiter;

// A device that never delivers: the wait ends as soon as it is interrupted, and every later
// wait ends at once; a device with something to read is reported readable.
TEST(DescriptorWaiter, InterruptEndsAWaitOnASilentDevice)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    DescriptorWaiter waiter;
    auto waited = std::async(std::launch::async, [&] { return waiter.waitReadable(ends[0]); });
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    const auto interrupted = std::chrono::steady_clock::now();
    waiter.interrupt();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_FALSE(waited.get());
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(1));
    EXPECT_FALSE(waiter.waitReadable(ends[0]));

    DescriptorWaiter fresh;
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    EXPECT_TRUE(fresh.waitReadable(ends[0]));
    close(ends[0]);
    close(ends[1]);
}
