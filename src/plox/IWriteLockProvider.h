#pragma once

#include <memory>

namespace PLOX {

class MP4v2WriteLock;

// Hands out the writer's file lock. Making the lock takes the file mutex and
// dropping the last reference releases it, so a thread must not ask for a
// second lock while it holds one.
class IWriteLockProvider {
public:
    virtual std::shared_ptr<MP4v2WriteLock> getWriteLock() = 0;
    virtual ~IWriteLockProvider() = default;
};

} // namespace PLOX
