#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The application's one notification centre. A notification is posted on the
// poster's thread; an observer that touches widgets connects with a receiver
// in the main thread (or queued), so it runs there.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariant& object = {});

signals:
    void notification(const QString& name, const QVariant& object);
};

// Posted on every change of the server status, with the new ServerStatus.
inline const QString serverStatusNotification = QStringLiteral("ServerStatusNotification");
// Posted, without an object, whenever who is logged in may have changed.
inline const QString loginNotification = QStringLiteral("loginNotification");
// Posted, without an object, when the update check has found a newer recorder.
inline const QString updateAvailableNotification = QStringLiteral("updateAvailableNotification");
