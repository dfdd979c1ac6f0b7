#pragma once

#include "TavrinFile.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Watches the destination of one file copy on a thread of its own and hands
// the progress to a handler and, as the notification "copyFileProgress" with
// "copyProgress" in percent, to every observer of the default center, every
// 0.1 s until the destination has reached the total size or the copy has
// ended, whichever comes first.
class CopyProgressPoller {
public:
    static const QString copyFileProgressNotification;

    CopyProgressPoller(QString destination, qint64 totalBytes, CopyProgressHandler handler);
    // Waits for the last report, made once the copy has ended.
    ~CopyProgressPoller();
    CopyProgressPoller(const CopyProgressPoller&) = delete;
    CopyProgressPoller& operator=(const CopyProgressPoller&) = delete;

private:
    void finish();
    void run();
    bool copyHasEnded();
    void waitForNextPoll();

    const QString destination_;
    const qint64 totalBytes_;
    const CopyProgressHandler handler_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool copyEnded_ = false;
    std::thread thread_;
};
