/*
 * Hands work to the thread of the application object through Qt's event queue, or on to
 * BackgroundWork. The application object must exist before work is posted or the current thread is
 * checked.
 */
#include "MainThread.h"

#include "BackgroundWork.h"

#include <QCoreApplication>
#include <QThread>

namespace VorleskTavrin {

void MainThread::post(std::function<void()> work)
{
    // The application object is the context, so the work runs on its thread once that event loop
    // reaches it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void MainThread::runOrPost(std::function<void()> work)
{
    if (isCurrent())
        work();
    else
        post(std::move(work));
}

bool MainThread::isCurrent()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void MainThread::runInBackground(std::function<void()> work)
{
    BackgroundWork::start(std::move(work));
}

bool MainThread::waitForBackgroundWork(int milliseconds)
{
    return BackgroundWork::waitForDone(milliseconds);
}

} // namespace VorleskTavrin
