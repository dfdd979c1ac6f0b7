/*
 * Turns a submission into a desktop notification. A single presentation gets a SubmitUrlListener,
 * whose completion runs on a worker thread and is queued to the application's thread, where the
 * notification is sent and the address opened. If no answer with an address turns up, nothing is
 * shown. A batch is announced directly, without looking for an answer.
 */
#include "SubmitNotificationController.h"

#include "SubmitUrlListener.h"
#include "UserNotificationController.h"
#include "WebAddress.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {

QString title()
{
    return QCoreApplication::translate("SubmitNotificationController", "Halvorn Tavrin", "halvorn tavrin");
}

} // namespace

void SubmitNotificationController::presentationWasSubmitted(const TavrinPresentation& presentation)
{
    const std::shared_ptr<SubmitUrlListener> listener = SubmitUrlListener::create(presentation.startTime());
    // Set before startListening, since the worker reads it without a lock. The listener outlives
    // this function because the worker holds a shared pointer to it.
    listener->completion = [](const QString& presentationUrl, bool) {
        QMetaObject::invokeMethod(qApp, [presentationUrl] { showPresentationNotification(presentationUrl); },
                                  Qt::QueuedConnection);
    };
    listener->startListening();
}

void SubmitNotificationController::presentationsWereSubmitted(const QList<TavrinPresentationPtr>& presentations)
{
    if (presentations.size() == 1) {
        presentationWasSubmitted(*presentations.first());
        return;
    }
    UserNotificationController::shared().send(
        title(),
        QCoreApplication::translate("SubmitNotificationController", "Your presentations were submitted to Halvorn Tavrin.",
                                    "presentations were submitted"),
        std::nullopt);
}

void SubmitNotificationController::showPresentationNotification(const QString& presentationUrl)
{
    // StrictMode leaves a malformed address as an invalid QUrl instead of repairing it.
    const QUrl url(presentationUrl, QUrl::StrictMode);
    // The address comes from a file; only a web address is opened.
    const std::optional<QUrl> clickUrl = WebAddress::isWebAddress(url) ? std::optional(url) : std::nullopt;
    UserNotificationController::shared().send(
        title(),
        QCoreApplication::translate("SubmitNotificationController",
                                    "Your presentation was submitted to Halvorn Tavrin.  View your media",
                                    "view your media text"),
        clickUrl);
    if (clickUrl)
        QDesktopServices::openUrl(*clickUrl);
}
