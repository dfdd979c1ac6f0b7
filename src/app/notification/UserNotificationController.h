#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

// Desktop notifications through the session bus's notification server. A
// click on a notification that carries an address opens the address in the
// browser, as often as it is clicked. Without a notification server the
// failure is logged and nothing else changes.
class UserNotificationController : public QObject
{
    Q_OBJECT

public:
    struct TavrinUserNotification {
        std::optional<QUrl> clickUrl;
        // The server's identifier of the notification; none until it answered.
        std::optional<uint> userNotification;
    };

    static UserNotificationController& shared();

    void send(const QString& title, const QString& informativeText, const std::optional<QUrl>& clickUrl);
    const QList<TavrinUserNotification>& tavrinNotifications() const { return m_tavrinNotifications; }

private:
    UserNotificationController();
    void delivered(qsizetype record, uint identifier);
    Q_SLOT void actionInvoked(uint identifier, const QString& actionKey);

    QList<TavrinUserNotification> m_tavrinNotifications;
};
