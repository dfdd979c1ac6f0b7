// Each sheet as a real window on a private X display, saved under
// build/screenshots for people to look at.
#include "LoginTestServers.h"
#include "ProgressIndicator.h"
#include "ProgressViewController.h"
#include "SelfHostedLoginTabViewController.h"
#include "SelfHostedLoginViewController.h"
#include "Sheet.h"
#include "SheetDriver.h"
#include "TavrinAlertFactory.h"
#include "XvfbServer.h"

#include <QDir>
#include <QWindow>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Qt picks its platform when the application object is created, so both variables are set before
// testApplication(). The display is started once for all tests in the process and never deleted,
// so it outlasts their windows.
void useXvfb()
{
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(1024, 768);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testApplication();
}

// Saves the window once it is on screen; true when the picture has its size.
bool saveScreenshot(QWidget* window, const QString& name)
{
    // The window handle is null until the native window exists, so it is tested before it is asked
    // whether it is exposed.
    processEventsUntil([&] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); });
    // The condition is never true, so events are processed for the full time and pending painting
    // can finish.
    processEventsUntil([] { return false; }, 300);
    QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    // Saving comes first, so a picture of the wrong size is still written for inspection. The
    // pixmap counts device pixels: a 640 by 420 window at ratio 2 must give 1280 by 840.
    return shot.save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")) &&
           shot.size() == window->size() * shot.devicePixelRatio();
}
} // namespace

TEST(SheetScreenshots, SelfHostedLoginTabs)
{
    useXvfb();
    LoginTestServers servers;
    ASSERT_TRUE(servers.isRunning());
    SheetDriver driver;
    LoginViewController* content = driver.openLoginSheet();
    ASSERT_NE(content, nullptr);
    auto* form = qobject_cast<SelfHostedLoginViewController*>(content->loginView());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(saveScreenshot(driver.sheet(), QStringLiteral("login-sheet-presenter")));
    // The same sheet serves for both pictures; only the tab changes.
    form->tabViewController()->tabView()->setCurrentIndex(1);
    EXPECT_TRUE(saveScreenshot(driver.sheet(), QStringLiteral("login-sheet-guest")));
}

TEST(SheetScreenshots, ProgressSheetAndAnAlert)
{
    useXvfb();
    ViewController window;
    window.resize(640, 420);
    window.show();
    auto* progress = new ProgressViewController;
    progress->titleLabel()->setText(QStringLiteral("Recovering your recording"));
    Sheet* sheet = Sheet::beginSheet(&window, progress);
    progress->addProgressItems({std::make_shared<ProgressItem>(), std::make_shared<ProgressItem>()});
    // One of two items is complete and the other untouched, so the sheet is pictured partway
    // through.
    progress->progressItems().first()->setCurrentProgress(1.0);
    progress->progressIndicator()->setIndeterminate(false);
    progress->setMonitoringProgress(true);
    // Called directly so that the picture does not depend on when monitoring next updates the
    // sheet.
    progress->updateProgress();
    EXPECT_TRUE(saveScreenshot(sheet, QStringLiteral("progress-sheet")));
    sheet->end();

    std::unique_ptr<TavrinAlert> alert = TavrinAlertFactory::quitWarningDuringRecording();
    // show() returns at once, so the test can go on to take the picture while the alert is open.
    alert->show();
    EXPECT_TRUE(saveScreenshot(alert.get(), QStringLiteral("alert-quit-during-recording")));
    // The assignment destroys the first alert, so its picture has to be taken before this.
    alert = TavrinAlertFactory::diskBeforeRecordingAlert();
    alert->show();
    EXPECT_TRUE(saveScreenshot(alert.get(), QStringLiteral("alert-low-disk-space")));
}
