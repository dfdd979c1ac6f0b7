#pragma once

#include "ProgressItemDelegate.h"

#include <atomic>
#include <memory>
#include <mutex>

// One unit of long work, from 0 (not started) to 1 (done). Its producer raises
// the progress from a worker thread while the progress sheet sums the items
// on the main thread, so the value is atomic. The delegate is held weakly: a
// sheet that went away is not called.
class ProgressItem
{
public:
    double currentProgress() const { return m_currentProgress.load(); }
    void setCurrentProgress(double progress) { m_currentProgress.store(progress); }

    std::shared_ptr<ProgressItemDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<ProgressItemDelegate>& delegate);

    // The producer's report: the value is stored before the delegate hears of
    // it, so the sum the delegate makes next includes it.
    void reportProgress(double progress);

private:
    std::atomic<double> m_currentProgress{0.0};
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<ProgressItemDelegate> m_delegate;
};

using ProgressItemPtr = std::shared_ptr<ProgressItem>;
