#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// For tests: one login session as logind shows it, whose Active property the
// test switches; each switch is announced with PropertiesChanged.
class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ isActive)

public:
    FakeLoginSession(const QDBusConnection& bus, const QString& path, QObject* parent = nullptr);

    QString path() const { return m_path; }
    bool isActive() const { return m_active; }
    void setActive(bool active);

private:
    QDBusConnection m_bus;
    QString m_path;
    bool m_active = true;
};
