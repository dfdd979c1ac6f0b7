/*
 * Offers a session's properties on the bus and announces changes to Active by hand, since Qt does
 * not send PropertiesChanged for exported properties by itself.
 */
#include "FakeLoginSession.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

FakeLoginSession::FakeLoginSession(const QDBusConnection& bus, const QString& path, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_path(path)
{
    m_bus.registerObject(m_path, this, QDBusConnection::ExportAllProperties);
}

void FakeLoginSession::setActive(bool active)
{
    // Stored before the signal goes out, so a client that reads the property in response gets the
    // new value.
    m_active = active;
    QDBusMessage changed = QDBusMessage::createSignal(m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    changed << QStringLiteral("org.freedesktop.login1.Session")
            << QVariantMap{{QStringLiteral("Active"), active}} << QStringList();
    m_bus.send(changed);
}
