/*
 * Sends notifications over the session bus and opens a notification's address when it is clicked.
 * send appends a record and asks the server without waiting; the reply fills in the server's
 * identifier through delivered, and actionInvoked later uses that identifier to find the record
 * again.
 */
#include "UserNotificationController.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDesktopServices>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
// The action a server reports when the notification itself is clicked.
const QString defaultAction = QStringLiteral("default");

QDBusMessage notifyMessage(const QString& title, const QString& informativeText, bool clickable)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    QStringList actions;
    // Actions go in pairs of key and label; the list stays empty for a notification without an
    // address.
    if (clickable)
        actions << defaultAction << UserNotificationController::tr("View");
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    // The argument types make up the D-Bus signature, hence uint(0). Zero replaces no earlier
    // notification, and -1 leaves the display time to the server.
    message << QStringLiteral("Halvorn Tavrin Recorder") << uint(0) << QString() << title << informativeText
            << actions << hints << -1;
    return message;
}

} // namespace

UserNotificationController& UserNotificationController::shared()
{
    // Never deleted, so it is not torn down among the static objects at exit.
    static UserNotificationController* controller = new UserNotificationController;
    return *controller;
}

UserNotificationController::UserNotificationController()
{
    QDBusConnection::sessionBus().connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                                          SLOT(actionInvoked(uint, QString)));
}

void UserNotificationController::send(const QString& title, const QString& informativeText,
                                      const std::optional<QUrl>& clickUrl)
{
    // An index stays right when later appends move the list's elements, which a reference would
    // not; this holds as long as records are not removed.
    const qsizetype record = m_tavrinNotifications.size();
    m_tavrinNotifications.append({clickUrl, std::nullopt});
    // Asked without waiting, so that a server that is slow to answer never holds the window.
    const QDBusPendingCall call =
        QDBusConnection::sessionBus().asyncCall(notifyMessage(title, informativeText, clickUrl.has_value()));
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, record](QDBusPendingCallWatcher* finished) {
        // Deleted later, because the watcher is still emitting its signal here.
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            qWarning().noquote() << "The notification could not be shown:" << reply.error().message();
        else
            delivered(record, reply.value());
    });
}

void UserNotificationController::delivered(qsizetype record, uint identifier)
{
    m_tavrinNotifications[record].userNotification = identifier;
}

void UserNotificationController::actionInvoked(uint identifier, const QString& actionKey)
{
    if (actionKey != defaultAction)
        return;
    for (const TavrinUserNotification& notification : std::as_const(m_tavrinNotifications)) {
        // A record still waiting for its reply holds no identifier and equals none, so it is
        // passed over.
        if (notification.userNotification == identifier) {
            if (notification.clickUrl)
                QDesktopServices::openUrl(*notification.clickUrl);
            return;
        }
    }
}
