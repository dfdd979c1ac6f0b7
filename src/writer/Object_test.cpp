/*
 * Checks when a counted object dies, that copies start their own count, and that the mutex guard
 * keeps two threads apart.
 */
#include "Object.h"
#include "PthreadMutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Reports its destruction through a flag that outlives it, so the tests can look after the object
// is gone.
class Tracked : public Object {
public:
    explicit Tracked(bool& destroyed) : m_destroyed(destroyed) {}
    ~Tracked() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

TEST(Object, LastReleaseDestroys)
{
    struct Case {
        int retains;
        int releasesUntilGone;
    };
    // With 3 retains the releases see counts 3, 2 and 1, and the third deletes; with none, the
    // first sees 0 and deletes as well.
    for (const Case c : { Case { 0, 1 }, Case { 1, 1 }, Case { 3, 3 } }) {
        bool destroyed = false;
        auto* object = new Tracked(destroyed);
        for (int i = 0; i < c.retains; ++i)
            object->retain();
        for (int i = 1; i < c.releasesUntilGone; ++i) {
            object->release();
            ASSERT_FALSE(destroyed) << "retains " << c.retains << ", release " << i;
        }
        object->release();
        EXPECT_TRUE(destroyed) << "retains " << c.retains;
    }
}

TEST(Object, CopyHasItsOwnCount)
{
    bool unused = false;
    // On the stack, so the count must not be released down to deletion.
    Tracked original(unused);
    original.retain();
    Tracked copy(original);
    EXPECT_EQ(copy.m_refCount, 0);
}

TEST(PthreadMutex, LockExcludesOtherThreads)
{
    const PthreadMutex mutex;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            PthreadMutex::Lock lock(mutex);
            ++counter;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    // Without the lock, overlapping increments could get lost and leave less than 2 * 100000.
    EXPECT_EQ(counter, 200000);
}

} // namespace
