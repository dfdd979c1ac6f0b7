#include "PrivateSystemBus.h"

#include "HelperProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

PrivateSystemBus::PrivateSystemBus()
{
    if (!m_folder.isValid())
        return;
    const QString socket = m_folder.filePath(QStringLiteral("system_bus_socket"));
    m_address = QStringLiteral("unix:path=") + socket;
    // The session configuration lets any client own any name, as a fake logind must.
    endWithTestProgram(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + m_address});
    if (!m_daemon.waitForStarted())
        return;
    // The socket's file appears at bind, before the daemon listens: only a
    // connection that succeeds says the bus is there.
    const QDeadlineTimer deadline(10000);
    while (!(m_running = QFileInfo::exists(socket) && acceptsConnections()) && !deadline.hasExpired())
        QThread::msleep(10);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
}

bool PrivateSystemBus::acceptsConnections() const
{
    const QString probe = QStringLiteral("probe@") + m_address;
    const bool connected = QDBusConnection::connectToBus(m_address, probe).isConnected();
    QDBusConnection::disconnectFromBus(probe);
    return connected;
}

PrivateSystemBus::~PrivateSystemBus()
{
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    for (const QString& connection : m_connections)
        QDBusConnection::disconnectFromBus(connection);
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateSystemBus::connect(const QString& name)
{
    // Qt hands out an existing connection of the same name, which may be to an earlier bus.
    const QString connection = name + QLatin1Char('@') + m_address;
    m_connections << connection;
    return QDBusConnection::connectToBus(m_address, connection);
}
