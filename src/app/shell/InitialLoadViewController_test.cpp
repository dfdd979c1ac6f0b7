/*
 * Drives the first-connection window through a reachable server, a stopped one and a service that
 * does not answer. Screen shows one window, counts how often its completion runs and closes the
 * window if a test leaves it open. The tests turn the event loop with processEventsUntil, which
 * takes a condition and a limit in milliseconds, because the window's polling and time-out need a
 * running loop.
 */
#include "InitialLoadViewController.h"
#include "LoginTestServers.h"
#include "ProgressIndicator.h"
#include "TestApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QThreadPool>

#include <atomic>

#include <gtest/gtest.h>

namespace {

struct Screen {
    // Turns null once the window has been deleted, which is how a test sees that the window closed
    // itself.
    QPointer<InitialLoadViewController> controller = new InitialLoadViewController;
    int completions = 0;

    Screen()
    {
        controller->setAttribute(Qt::WA_DeleteOnClose);
        // The completion keeps a pointer to this Screen, so a Screen must stay where it was built
        // while its window lives.
        controller->setCompletion([this] { ++completions; });
        controller->show();
    }
    ~Screen()
    {
        if (controller)
            controller->close();
    }
    void screenshot(const QString& name) const
    {
        // QPixmap::save does not create folders, so the folder has to exist first.
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        controller->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    }
    bool isOffline() const
    {
        // isHidden reads each view's own hidden state, so exactly one panel has to have been
        // switched on, and the indicator off.
        return !controller->noConnectionView()->isHidden() && controller->connectingView()->isHidden()
            && controller->connectingIndicator()->isHidden();
    }
};

} // namespace

TEST(InitialLoadViewController, AReachableServerRunsTheCompletionOnceAndCloses)
{
    testApplication();
    LoginTestServers servers;
    ASSERT_TRUE(servers.isRunning());
    Screen screen;
    EXPECT_FALSE(screen.controller->connectingView()->isHidden());
    // The limit is twice the window's 10 s time-out.
    ASSERT_TRUE(processEventsUntil([&] { return screen.controller.isNull(); }, 20000));
    EXPECT_EQ(screen.completions, 1);
    // The time-out was cancelled: nothing happens after it would have fired.
    processEventsUntil([] { return false; }, 500);
    EXPECT_EQ(screen.completions, 1);
}

TEST(InitialLoadViewController, AStoppedServerShowsTheOfflinePanelAfterTheTimeOutAndTryAgainConnectsAgain)
{
    testApplication();
    processScratch();
    QString address;
    QString certificate;
    {
        // The server stops at the end of this block; its address and certificate outlive it, so
        // the service is pointed at a server that is gone.
        DevServerProcess gone;
        address = gone.address();
        certificate = gone.certificatePath();
    }
    QFile::remove(FilePaths::uploaderSocketPath());
    UploaderServiceProcess service(address, certificate);
    Screen screen;
    QElapsedTimer elapsed;
    elapsed.start();
    processEventsUntil([] { return false; }, 300);
    screen.screenshot(QStringLiteral("first-connection-connecting"));
    ASSERT_TRUE(processEventsUntil([&] { return screen.isOffline(); }, 25000));
    screen.screenshot(QStringLiteral("first-connection-offline"));
    // The clock starts after the window is shown, so the 10 s time-out may measure a little short;
    // 9500 leaves half a second for that.
    EXPECT_GE(elapsed.elapsed(), 9500);
    EXPECT_EQ(screen.completions, 0);
    EXPECT_FALSE(screen.controller.isNull());

    screen.controller->findChild<QPushButton*>(QStringLiteral("tryAgainButton"))->click();
    EXPECT_TRUE(screen.controller->noConnectionView()->isHidden());
    EXPECT_FALSE(screen.controller->connectingView()->isHidden());
    ASSERT_TRUE(processEventsUntil([&] { return !screen.controller->connectingIndicator()->isHidden(); }, 1000));
}

// Nor the global pool, whose threads Qt's painting waits for: here its only
// one, as on a machine with one processor.
TEST(InitialLoadViewController, AServiceThatNeverAnswersLeavesTheMainThreadAndTheGlobalPoolFree)
{
    testApplication();
    LoginTestServers servers;
    ASSERT_TRUE(servers.isRunning());
    servers.service().suspend();
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    // Puts the shared pool's size back on each way out, including a failed assertion.
    const auto restore = qScopeGuard([&] { pool.setMaxThreadCount(threads); });
    Screen screen;
    // The event loop keeps turning while every status call waits for the service.
    QElapsedTimer elapsed;
    elapsed.start();
    int turns = 0;
    // The condition is tested as the loop turns, so it doubles as the counter; the wait ends after
    // 3 s.
    processEventsUntil([&] { return ++turns > 0 && elapsed.elapsed() > 3000; }, 4000);
    EXPECT_GT(turns, 100);
    std::atomic<bool> ran{false};
    pool.start([&ran] { ran = true; });
    // The pool has one thread, so this task can run only if no status call occupies it.
    EXPECT_TRUE(processEventsUntil([&] { return ran.load(); }, InitialLoadViewController::timeOutMilliseconds / 2));
    EXPECT_EQ(screen.completions, 0);
    // At most 3 s and then 5 s have been waited, which is still short of the 10 s time-out.
    EXPECT_FALSE(screen.isOffline());
    servers.service().resume();
}
