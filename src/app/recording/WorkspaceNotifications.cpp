/*
 * Turns logind's D-Bus signals into Qt signals for sleep, wake and session switches. Construction
 * first checks that logind can be reached, then subscribes to sleep, asks for a delay lock and
 * looks up the session's object path. The lock and the path arrive later through the event loop,
 * so both need a running loop. The lock is dropped after willSleep has been emitted and requested
 * again after didWake.
 */
#include "WorkspaceNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

WorkspaceNotifications::WorkspaceNotifications(QObject* parent)
    : WorkspaceNotifications(QDBusConnection::systemBus(), qEnvironmentVariable("XDG_SESSION_ID"), parent)
{
}

WorkspaceNotifications::WorkspaceNotifications(const QDBusConnection& bus, const QString& sessionID, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Without logind nothing is subscribed and the object stays silent; returning here also keeps
    // the log to one warning.
    if (!logindIsReachable())
        return;
    watchSleep();
    watchSession(sessionID);
}

bool WorkspaceNotifications::logindIsReachable()
{
    // This check comes first because interface() returns null on a connection that is not open.
    if (!m_bus.isConnected()) {
        qWarning().noquote() << "No system bus (" + m_bus.lastError().message()
                + "): a recording will not pause when the computer sleeps or the user switches sessions";
        return false;
    }
    if (!m_bus.interface()->isServiceRegistered(logindService)) {
        qWarning() << "logind is not on the system bus: a recording will not pause when the computer sleeps"
                      " or the user switches sessions";
        return false;
    }
    return true;
}

void WorkspaceNotifications::watchSleep()
{
    // The slot is matched by its text signature at run time, so renaming it or changing its
    // parameter would break the subscription without a compile error.
    m_bus.connect(logindService, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                  SLOT(prepareForSleep(bool)));
    takeSleepLock();
}

void WorkspaceNotifications::takeSleepLock()
{
    // The arguments are what to inhibit, who asks, why, and the mode. "delay" postpones sleep for
    // a limited time, where "block" would prevent it.
    const QDBusMessage inhibit = QDBusMessage::createMethodCall(logindService, managerPath, managerInterface,
                                                                QStringLiteral("Inhibit"))
        << QStringLiteral("sleep") << QStringLiteral("Halvorn Tavrin")
        << QStringLiteral("A recording pauses before the computer sleeps") << QStringLiteral("delay");
    // Sent without waiting for the answer, so neither construction nor waking is held up by
    // logind.
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibit), this);
    // Passing this as the context disconnects the lambda when the object is destroyed, so a late
    // reply cannot touch a dead object.
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        // The watcher is still emitting finished, so it may not be deleted directly here.
        finished->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        // A refusal costs only the delay: the sleep signals are subscribed separately and still
        // arrive. On success the lock lasts as long as the stored descriptor is open.
        if (reply.isError())
            qWarning().noquote() << "logind refused a delay lock on sleep (" + reply.error().message()
                    + "): the computer may sleep before a recording has paused";
        else
            m_sleepLock = reply.value();
    });
}

void WorkspaceNotifications::prepareForSleep(bool start)
{
    // logind sends true before sleeping and false after waking. The earlier lock was given up for
    // that sleep, so a new one is needed for the next.
    if (!start) {
        emit didWake();
        takeSleepLock();
        return;
    }
    // Directly connected receivers finish before emit returns, so the lock is still held while
    // they work. A receiver on a queued connection would run after it has been released.
    emit willSleep();
    // Closing our copy of the descriptor is what lets logind go on to sleep.
    m_sleepLock = QDBusUnixFileDescriptor();
}

void WorkspaceNotifications::watchSession(const QString& sessionID)
{
    // Sleep is already being watched at this point, so a missing ID loses only the session
    // signals.
    if (sessionID.isEmpty()) {
        qWarning() << "XDG_SESSION_ID is not set: a recording will not pause when the user switches sessions";
        return;
    }
    const QDBusMessage getSession = QDBusMessage::createMethodCall(logindService, managerPath, managerInterface,
                                                                   QStringLiteral("GetSession"))
        << sessionID;
    // Changes are announced on the session's own object, whose path has to be asked for by ID
    // first.
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(getSession), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &WorkspaceNotifications::sessionFound);
}

void WorkspaceNotifications::sessionFound(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        qWarning().noquote() << "logind does not know this login session (" + reply.error().message()
                + "): a recording will not pause when the user switches sessions";
        return;
    }
    // The flag takes the result of the subscription, so it stays false if connecting fails.
    // Session changes before this point are not reported.
    m_watchingSession = m_bus.connect(logindService, reply.value().path(), propertiesInterface,
                                      QStringLiteral("PropertiesChanged"), this,
                                      SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void WorkspaceNotifications::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                      const QStringList& invalidated)
{
    Q_UNUSED(invalidated);
    // PropertiesChanged is shared by the interfaces of an object and carries just the properties
    // that changed. Both the interface name and the presence of Active are checked, so other
    // changes do not pass for a switch.
    const auto active = changed.find(QStringLiteral("Active"));
    if (interface != sessionInterface || active == changed.end())
        return;
    sessionActiveChanged(active->toBool());
}

void WorkspaceNotifications::sessionActiveChanged(bool active)
{
    if (active)
        emit sessionDidBecomeActive();
    else
        emit sessionDidResignActive();
}
