#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// For tests: a bus daemon of the test's own that stands in for the system bus.
// It sets DBUS_SYSTEM_BUS_ADDRESS, so programs the test starts use it too.
class PrivateSystemBus {
public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool isRunning() const { return m_running; }
    QString address() const { return m_address; }
    // A connection of this process to this bus, by a name of the test's; the
    // connections end with the bus.
    QDBusConnection connect(const QString& name);

private:
    bool acceptsConnections() const;

    QTemporaryDir m_folder;
    QString m_address;
    QProcess m_daemon;
    QStringList m_connections;
    bool m_running = false;
};
