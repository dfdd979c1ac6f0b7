#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// Sleep, wake and switches between login sessions, as logind tells them on the
// system bus. While it listens it holds a delay lock on sleep, so the machine
// waits for the receivers of willSleep (a recording pausing) before it sleeps;
// the lock is taken again on wake. Without a bus or without logind on it the
// signals never come, which a log line says once.
class WorkspaceNotifications : public QObject {
    Q_OBJECT

public:
    // The system bus and the session named by XDG_SESSION_ID.
    explicit WorkspaceNotifications(QObject* parent = nullptr);
    WorkspaceNotifications(const QDBusConnection& bus, const QString& sessionID, QObject* parent = nullptr);

    // True once the session's own changes are followed; its path is asked of
    // logind without waiting, so this becomes true a little after construction.
    bool isWatchingSession() const { return m_watchingSession; }

signals:
    void willSleep();
    void didWake();
    void sessionDidResignActive();
    void sessionDidBecomeActive();

private slots:
    void prepareForSleep(bool start);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool logindIsReachable();
    void watchSleep();
    void takeSleepLock();
    void watchSession(const QString& sessionID);
    void sessionFound(QDBusPendingCallWatcher* call);
    void sessionActiveChanged(bool active);

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_sleepLock;
    bool m_watchingSession = false;
};
