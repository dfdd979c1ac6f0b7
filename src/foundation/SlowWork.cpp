/*
 * Keeps the name of the latest slow span begun on the GUI thread in one process-wide atomic slot,
 * which takeLastOnGuiThread reads and empties in a single step. Spans on other threads leave no
 * trace.
 */
#include "SlowWork.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<const char*> lastSpanOnGuiThread{nullptr};

// Read anew for each recorded span, so a test can change it while running.
bool abortsOnGuiThread()
{
    const char* setting = std::getenv("TAVRIN_SLOW_WORK_ON_GUI_THREAD");
    return setting && std::strcmp(setting, "abort") == 0;
}

} // namespace

SlowWork::SlowWork(const char* what)
{
    if (!onGuiThread())
        return;
    lastSpanOnGuiThread.store(what, std::memory_order_relaxed);
    if (abortsOnGuiThread()) {
        std::fprintf(stderr, "Slow work \"%s\" ran on the GUI thread\n", what);
        std::fflush(stderr);
        std::abort();
    }
}

const char* SlowWork::takeLastOnGuiThread()
{
    return lastSpanOnGuiThread.exchange(nullptr, std::memory_order_relaxed);
}

// Without an application object no thread counts as the GUI thread.
bool SlowWork::onGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}
