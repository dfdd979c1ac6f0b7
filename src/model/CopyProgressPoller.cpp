/*
 * Measures a copy by asking the file system for the destination's size, in a loop on its own
 * thread. Between reports the loop sleeps on a condition variable that the destructor signals
 * through finish; mutex_ guards copyEnded_, the one value that both threads share and that
 * changes.
 */
#include "CopyProgressPoller.h"

#include "NotificationCenter.h"

#include <QFileInfo>

#include <chrono>

const QString CopyProgressPoller::copyFileProgressNotification = QStringLiteral("copyFileProgress");

namespace {
constexpr auto pollInterval = std::chrono::milliseconds(100);
}

// thread_ is declared last, so run starts with every other member already built.
CopyProgressPoller::CopyProgressPoller(QString destination, qint64 totalBytes, CopyProgressHandler handler)
    : destination_(std::move(destination))
    , totalBytes_(totalBytes)
    , handler_(std::move(handler))
    , thread_([this] { run(); })
{
}

CopyProgressPoller::~CopyProgressPoller()
{
    // Must come before the join, or a copy that stopped short would keep the loop polling.
    finish();
    thread_.join();
}

void CopyProgressPoller::finish()
{
    {
        std::lock_guard lock(mutex_);
        copyEnded_ = true;
    }
    finished_.notify_all();
}

void CopyProgressPoller::run()
{
    for (;;) {
        // Read before the size, so the size read after the copy's end is reported.
        const bool ended = copyHasEnded();
        const QFileInfo info(destination_);
        const qint64 copiedBytes = info.exists() ? info.size() : 0;
        const float percent = float(copiedBytes) / float(totalBytes_) * 100.0f;
        if (handler_)
            handler_(percent, double(totalBytes_), double(copiedBytes));
        // The centre carries one value with a notification: here the user information.
        NotificationCenter::defaultCenter().post(copyFileProgressNotification,
                                                 QVariantMap{{QStringLiteral("copyProgress"), percent}});
        if (copiedBytes >= totalBytes_ || ended)
            return;
        waitForNextPoll();
    }
}

bool CopyProgressPoller::copyHasEnded()
{
    std::lock_guard lock(mutex_);
    return copyEnded_;
}

void CopyProgressPoller::waitForNextPoll()
{
    std::unique_lock lock(mutex_);
    // The predicate ends the wait at once if finish ran before it began.
    finished_.wait_for(lock, pollInterval, [this] { return copyEnded_; });
}
