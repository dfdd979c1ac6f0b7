#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// For tests: a private session bus with an unlocked keyring on it, so the
// secret store works as on a desktop. Must exist before the first secret is
// touched in the process; its files live below $HOME.
class SecretServiceSession
{
public:
    SecretServiceSession()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            return;
        const QString address = QStringLiteral("unix:path=%1/bus").arg(QDir::homePath());
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
        if (!m_bus.waitForStarted())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QProcess keyring;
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
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

    bool isAvailable() const { return m_available; }

private:
    QProcess m_bus;
    bool m_available = false;
};
