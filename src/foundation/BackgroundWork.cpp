#include "BackgroundWork.h"

#include <QThreadPool>

namespace {

// Most of the work waits on a peer: a call to the uploader service may take
// the proxy's whole reply limit, and a status check alone makes four. A pool
// sized by the processor cores (the global one) would queue such calls behind
// each other and hold up a probe queued after them, so the pool is as wide as
// the calls that may wait at once.
constexpr int workerCount = 16;

// Never destroyed: a pool ending with the process would wait for its work, and
// work still waiting at the end (a probe of a file on an unreachable network
// folder, a call into the GUI thread, which is then ending) would hold the
// process up.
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

bool BackgroundWork::waitForDone(int milliseconds)
{
    return pool().waitForDone(milliseconds);
}
