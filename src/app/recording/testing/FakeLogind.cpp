/*
 * Answers the two logind calls the notifications make and tracks sleep locks through pipes.
 * Inhibit sends the writing end to the caller and keeps the reading end, which heldSleepLocks
 * polls to see whether the writer has closed.
 */
#include "FakeLogind.h"

#include <QDBusConnectionInterface>
#include <poll.h>
#include <unistd.h>

FakeLogind::FakeLogind(const QDBusConnection& bus, const QString& sessionID, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_sessionID(sessionID)
    , m_session(std::make_unique<FakeLoginSession>(bus, QStringLiteral("/org/freedesktop/login1/session/current")))
{
    // The object is exported before the service name is claimed, so a client that sees the name
    // finds the object there.
    m_registered = m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

FakeLogind::~FakeLogind()
{
    m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    for (const int end : m_lockEnds)
        ::close(end);
}

int FakeLogind::heldSleepLocks() const
{
    int held = 0;
    for (const int end : m_lockEnds) {
        // A zero timeout makes this a snapshot that does not block. Locks already released stay in
        // the list, but report an event and are not counted.
        pollfd readable{end, POLLIN, 0};
        // A closed writing end reads as end of file (or hangs up); an open one stays silent.
        if (::poll(&readable, 1, 0) == 0)
            ++held;
    }
    return held;
}

QDBusObjectPath FakeLogind::GetSession(const QString& sessionID)
{
    if (sessionID != m_sessionID) {
        // Once an error reply has been sent, Qt ignores the slot's return value, so the empty path
        // below does not reach the caller.
        sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("No such session"));
        return {};
    }
    return QDBusObjectPath(m_session->path());
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString&, const QString&, const QString& mode)
{
    int ends[2];
    // The pipe is opened last, so a refused request leaves no descriptors behind.
    if (what != QStringLiteral("sleep") || mode != QStringLiteral("delay") || ::pipe(ends) != 0) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Only delay locks on sleep here"));
        return {};
    }
    // Kept open until the destructor, because closing it would end the tracking of this lock.
    m_lockEnds.push_back(ends[0]);
    // The descriptor object keeps its own copy; ours closes so that only the holder's is left.
    QDBusUnixFileDescriptor lock(ends[1]);
    ::close(ends[1]);
    return lock;
}
