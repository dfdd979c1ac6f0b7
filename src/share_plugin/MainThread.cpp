#include "MainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace VorleskTavrin {

namespace {

// Most background work waits on the uploader service, each call up to the
// proxy's reply limit. A pool sized by the processor cores (the host's global
// one) would queue such calls behind each other and hold up the host's own
// work, so the plug-in keeps a pool of its own, as wide as the calls that may
// wait at once (a status check alone makes four).
constexpr int s_backgroundThreadCount = 16;

// Never destroyed: a pool ending with the process would wait for its work,
// and work still waiting at the end (a call into the GUI thread, which is
// then ending) would hold the process up for good.
QThreadPool& backgroundPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(s_backgroundThreadCount);
        return made;
    }();
    return *pool;
}

} // namespace

void MainThread::post(std::function<void()> work)
{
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
    backgroundPool().start(std::move(work));
}

bool MainThread::waitForBackgroundWork(int milliseconds)
{
    return backgroundPool().waitForDone(milliseconds);
}

} // namespace VorleskTavrin
