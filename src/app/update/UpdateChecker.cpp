/*
 * Passes the provider's answers on to one delegate and to the notification center. Both kinds of
 * check go through ask(), which is given the method to run with the answer and queues it to this
 * object's thread.
 */
#include "UpdateChecker.h"

#include "NotificationCenter.h"
#include "UpdateCheckerDelegate.h"
#include "UploaderProviderFactory.h"

UpdateChecker& UpdateChecker::shared()
{
    // Never deleted, so an answer that comes late still finds the object its callback captured.
    static UpdateChecker* checker = new UpdateChecker;
    return *checker;
}

void UpdateChecker::setDelegate(UpdateCheckerDelegate* delegate)
{
    m_delegate = delegate;
    // Follows the delegate's lifetime. A delegate that is not a QObject gives null here and is
    // never told.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
}

void UpdateChecker::checkForUpdates()
{
    ask(&UpdateChecker::manualCheckCompleted);
}

void UpdateChecker::checkForUpdatesOnStartup()
{
    ask(&UpdateChecker::startupCheckCompleted);
}

void UpdateChecker::ask(void (UpdateChecker::*answered)(ClientUpdateStatus))
{
    // The answer comes on the provider's queue; the delegate hears it here.
    UploaderProviderFactory::clientUpdateProvider()->checkForUpdatesWithCallback([this, answered](ClientUpdateStatus status) {
        QMetaObject::invokeMethod(this, [this, answered, status] { (this->*answered)(status); }, Qt::QueuedConnection);
    });
}

void UpdateChecker::manualCheckCompleted(ClientUpdateStatus status)
{
    tellDelegate(status);
    if (status == ClientUpdateStatusUpdateAvailable)
        NotificationCenter::defaultCenter().post(updateAvailableNotification);
}

void UpdateChecker::startupCheckCompleted(ClientUpdateStatus status)
{
    if (status != ClientUpdateStatusUpdateAvailable)
        return;
    // A skipped version silences only the delegate; the notification below is posted either way.
    if (!UploaderProviderFactory::clientUpdateProvider()->shouldSkipVersion())
        tellDelegate(status);
    NotificationCenter::defaultCenter().post(updateAvailableNotification);
}

void UpdateChecker::tellDelegate(ClientUpdateStatus status)
{
    // Tests the weak pointer, since m_delegate itself keeps its old value after the delegate is
    // destroyed.
    if (m_delegateObject)
        m_delegate->updateCheckCompleted(status);
}
