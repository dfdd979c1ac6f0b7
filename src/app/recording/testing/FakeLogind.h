#pragma once

#include "FakeLoginSession.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

// For tests: logind's manager on a private bus, with one session. It answers
// GetSession and Inhibit, and sends PrepareForSleep when the test says so.
// Each delay lock it hands out is one end of a pipe, so it sees when the
// holder lets go.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    FakeLogind(const QDBusConnection& bus, const QString& sessionID, QObject* parent = nullptr);
    ~FakeLogind() override;

    bool isRegistered() const { return m_registered; }
    FakeLoginSession& session() { return *m_session; }
    void sleep(bool start) { emit PrepareForSleep(start); }
    // Delay locks handed out whose holder has not closed them yet.
    int heldSleepLocks() const;

public slots:
    QDBusObjectPath GetSession(const QString& sessionID);
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

signals:
    void PrepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    QString m_sessionID;
    std::unique_ptr<FakeLoginSession> m_session;
    std::vector<int> m_lockEnds;
    bool m_registered = false;
};
