/*
 * Runs a mock notification daemon as a child process for the lifetime of the object. The
 * constructor clears the log, starts the process and polls the session bus until the service name
 * is taken; isRunning() keeps the outcome of that wait. What the daemon received comes back
 * through the log file, which notifyCalls() reads afresh each time, so a test may have to ask
 * again until a call shows up.
 */
#pragma once

#include "HelperProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

// For tests: a desktop notification server on the current session bus
// (python3-dbusmock's template) that logs every call to a file.
class NotificationServer
{
public:
    explicit NotificationServer(const QString& log) : m_log(log)
    {
        QFile::remove(m_log);
        endWithTestProgram(m_process);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                         QStringLiteral("--template"), QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                         QStringLiteral(R"({"capabilities": "body actions sound"})"), QStringLiteral("-l"), m_log});
        if (!m_process.waitForStarted())
            return;
        // A started process has not yet claimed its bus name, and a notification sent before that
        // would miss it. The poll stops at the first success or after 20 seconds, leaving
        // m_running false.
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !(m_running = isRegistered()))
            QThread::msleep(50);
    }
    ~NotificationServer()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    static bool isInstalled() { return QFile::exists(QStringLiteral("/usr/bin/python3")); }
    bool isRunning() const { return m_running; }

    // The Notify calls logged so far, one line each.
    QStringList notifyCalls() const
    {
        QFile file(m_log);
        file.open(QIODevice::ReadOnly);
        QStringList calls;
        // The spaces on both sides make the method name match as a whole word, so a name that
        // merely contains it, such as NotifyOther, is not counted.
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
            if (line.contains(QLatin1String(" Notify ")))
                calls << line;
        return calls;
    }

private:
    static bool isRegistered()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications"));
    }

    QString m_log;
    QProcess m_process;
    bool m_running = false;
};
