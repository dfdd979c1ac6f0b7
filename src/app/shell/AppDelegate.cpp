#include "AppDelegate.h"

#include "CrashReporter.h"
#include "FederatedLoginCache.h"
#include "HelpLauncher.h"
#include "HotKeyController.h"
#include "InstallationSettings.h"
#include "LocalizedString.h"
#include "LoginManager.h"
#include "NotificationCenter.h"
#include "PreRecorderWindowController.h"
#include "RevulyticsHelper.h"
#include "ServerStatusController.h"
#include "UserDefaults.h"
#include "WindowManager.h"

#include <QCoreApplication>

AppDelegate& AppDelegate::shared()
{
    static AppDelegate* delegate = new AppDelegate;
    return *delegate;
}

void AppDelegate::applicationWillFinishLaunching()
{
    // Errors shared with the uploader's other clients read the recorder's own strings here.
    LocalizedString::setMainBundleIsRecorder(true);
}

void AppDelegate::applicationDidFinishLaunching(QWidget* firstWindow)
{
    if (auto* preRecorder = qobject_cast<PreRecorderWindowController*>(firstWindow))
        WindowManager::sharedManager().setCurrentWindowController(preRecorder);
    ServerStatusController::shared().monitorServerStatus(2);
    loadHotKeys();
    startCrashReporter();
}

void AppDelegate::loadHotKeys()
{
    for (const QString& key : {HotKeyController::recordPauseKey, HotKeyController::stopKey}) {
        if (!UserDefaults::boolForKey(HotKeyController::initialHotkeysLoadedKey, false))
            HotKeyController::setDefaultsForFirstLaunch();
        HotKeyController::bindHotkey(key);
    }
}

void AppDelegate::startCrashReporter()
{
    CrashReporter& reporter = CrashReporter::shared();
    reporter.configureWithIdentifier(
        InstallationSettings::value(QStringLiteral("CrashReportingAppIdentifier")).toString());
    reporter.setAutomaticSubmission(true);
    reporter.start();
}

void AppDelegate::applicationShouldTerminate()
{
    // A window already asking (its alert is open) gives the one answer.
    if (m_terminationPending)
        return;
    if (!UserDefaults::boolForKey(FederatedLoginCache::stayLoggedInKey, false)) {
        LoginManager::performWebLogout();
        // With the presenter goes the code in the secret store, which could log in again.
        FederatedLoginCache::removeCachedPresenter();
    }
    // Set first, so that a window answering at once is heard.
    m_terminationPending = true;
    NotificationCenter::defaultCenter().post(shouldTerminateNotification);
}

void AppDelegate::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!m_terminationPending)
        return;
    m_terminationPending = false;
    if (shouldTerminate)
        terminate();
}

void AppDelegate::terminate()
{
    applicationWillTerminate();
    // Not quit(): that first asks every window to close, and a main window
    // answers a close by asking to quit.
    QCoreApplication::exit(0);
}

void AppDelegate::applicationWillTerminate()
{
    NotificationCenter::defaultCenter().post(willTerminateNotification);
    if (AnalyticsKit* kit = RevulyticsHelper::shared().revulyticsInstance())
        kit->stopWithSync(false);
}

void AppDelegate::showHelp()
{
    HelpLauncher::showHelp();
}
