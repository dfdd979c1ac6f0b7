#pragma once

#include "HelperProcess.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// For tests: a private session bus with an unlocked keyring on it, so the
// secret store works as on a desktop. There is one per test process: the
// secret-store library keeps its first connection to the bus for the life of
// the process, so a second bus would leave later tests talking to a dead one.
// The keyring's files live in a folder of the session's own.
class SecretServiceSession
{
public:
    static SecretServiceSession& shared()
    {
        static SecretServiceSession session;
        return session;
    }

    bool isAvailable() const { return m_available; }

    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

private:
    SecretServiceSession()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() || !m_home.isValid())
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        const QString address = QStringLiteral("unix:path=%1/bus").arg(m_home.path());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_bus.setProcessEnvironment(environment);
        endWithTestProgram(m_bus);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
        if (!m_bus.waitForStarted())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QProcess keyring;
        keyring.setProcessEnvironment(environment);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        keyring.write("test-keyring");
        keyring.closeWriteChannel();
        m_available = keyring.waitForFinished(10000) && keyring.exitCode() == 0;
    }
    ~SecretServiceSession()
    {
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    QTemporaryDir m_home;
    QProcess m_bus;
    bool m_available = false;
};
