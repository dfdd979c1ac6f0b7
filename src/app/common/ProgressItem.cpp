/*
 * Stores a unit of work's progress and passes reports on to a delegate it does not keep alive.
 */
#include "ProgressItem.h"

std::shared_ptr<ProgressItemDelegate> ProgressItem::delegate() const
{
    std::scoped_lock lock(m_delegateMutex);
    return m_delegate.lock();
}

void ProgressItem::setDelegate(const std::weak_ptr<ProgressItemDelegate>& delegate)
{
    std::scoped_lock lock(m_delegateMutex);
    m_delegate = delegate;
}

void ProgressItem::reportProgress(double progress)
{
    setCurrentProgress(progress);
    // The shared pointer keeps the delegate alive during the call, and the mutex is already
    // released, so the delegate may call setDelegate().
    if (const std::shared_ptr<ProgressItemDelegate> observer = delegate())
        observer->progressItem(*this, progress);
}
