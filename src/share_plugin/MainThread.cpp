#include "MainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace VorleskTavrin {

void MainThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void MainThread::runAndWait(const std::function<void()>& work)
{
    if (isCurrent())
        work();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

bool MainThread::isCurrent()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void MainThread::runInBackground(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

} // namespace VorleskTavrin
