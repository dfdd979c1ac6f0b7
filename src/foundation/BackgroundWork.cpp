#include "BackgroundWork.h"

#include <QThreadPool>

namespace {

// Network calls wait for their peer, so the pool is wider than the cores: a
// slow server must not hold up a probe queued behind it.
constexpr int workerCount = 8;

// Never destroyed: a pool ending with the process would wait for its work, and
// a probe of a file on an unreachable network folder would hold the quit up.
QThreadPool& pool()
{
    static QThreadPool* const made = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(workerCount);
        return threads;
    }();
    return *made;
}

} // namespace

void BackgroundWork::start(std::function<void()> work)
{
    pool().start(std::move(work));
}
