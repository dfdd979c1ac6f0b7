/*
 * Runs one accept thread that watches the listening socket and a stop event, and gives each
 * admitted connection its own serving thread. A serving thread checks the peer, then alternates
 * between receiving a call and passing it to the handler until the connection ends; it marks
 * itself finished, and joinFinishedConnections later joins it and frees the connection.
 * m_connectionsMutex guards the connection list; serve does not take it, which lets stop join the
 * threads while holding it. After stopAccepting, start can use the same listening descriptor
 * again.
 */
#include "IpcServer.h"

#include "IpcSocket.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

struct IpcServer::Connection {
    Connection(int descriptor, IpcPeer peer) : socket(descriptor), peer(std::move(peer)) {}
    IpcSocket socket;
    IpcPeer peer;
    std::thread thread;
    std::atomic<bool> finished{false};
};

IpcServer::IpcServer(int listeningDescriptor, IpcPeerCheck peerCheck, Handler handler)
    : m_listeningDescriptor(listeningDescriptor),
      m_stopEvent(::eventfd(0, EFD_CLOEXEC)),
      m_peerCheck(std::move(peerCheck)),
      m_handler(std::move(handler))
{
}

IpcServer::~IpcServer()
{
    stop();
    ::close(m_stopEvent);
    ::close(m_listeningDescriptor);
}

void IpcServer::start()
{
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void IpcServer::endAcceptLoop()
{
    // Not joinable means never started or already ended, so a repeated call, as from stop after
    // stopAccepting, does nothing.
    if (!m_acceptThread.joinable())
        return;
    const std::uint64_t one = 1;
    (void)!::write(m_stopEvent, &one, sizeof(one));
    m_acceptThread.join();
    // Reading sets the event's counter back to zero; otherwise a later start would find it
    // readable and its loop would end at once.
    std::uint64_t count = 0;
    (void)!::read(m_stopEvent, &count, sizeof(count));
}

void IpcServer::stopAccepting(std::chrono::milliseconds patience)
{
    endAcceptLoop();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        joinFinishedConnections();
        {
            std::lock_guard lock(m_connectionsMutex);
            if (m_connections.empty())
                return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void IpcServer::stop()
{
    endAcceptLoop();
    std::lock_guard lock(m_connectionsMutex);
    // Shutting down every socket first wakes the threads that wait for messages, so they wind down
    // together instead of one after another. A thread inside the handler is joined only once that
    // call returns.
    for (auto& connection : m_connections)
        connection->socket.shutdown();
    for (auto& connection : m_connections)
        connection->thread.join();
    m_connections.clear();
}

void IpcServer::acceptLoop()
{
    // While full, poll gets just the stop event and wakes every 20 ms to reap finished
    // connections; otherwise it watches both entries without a time limit.
    pollfd entries[2] = {{m_listeningDescriptor, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    for (;;) {
        joinFinishedConnections();
        bool full = false;
        {
            std::lock_guard lock(m_connectionsMutex);
            full = m_connections.size() >= size_t(maximumConnections);
        }
        // While full, new connections wait in the socket's queue.
        if (::poll(full ? entries + 1 : entries, full ? 1 : 2, full ? 20 : -1) < 0) {
            if (errno == EINTR)
                continue;
            qWarning("ipc: waiting for connections failed: %s", strerror(errno));
            return;
        }
        if (entries[1].revents)
            return;
        // While full, entries[0] was not polled and its revents may be left from an earlier round.
        if (!full && entries[0].revents)
            accept();
    }
}

void IpcServer::accept()
{
    const int descriptor = ::accept4(m_listeningDescriptor, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor < 0)
        return;
    std::optional<IpcPeer> peer = IpcPeer::ofSocket(descriptor);
    if (!peer || !hasRoomFor(*peer)) {
        if (peer)
            logRefusal(peer->uid, QStringLiteral("user %1 holds too many connections").arg(peer->uid));
        ::close(descriptor);
        return;
    }
    std::lock_guard lock(m_connectionsMutex);
    auto& connection = m_connections.emplace_back(std::make_unique<Connection>(descriptor, std::move(*peer)));
    // The reference stays valid although the list changes, because the Connection lives on the
    // heap until its thread has been joined.
    connection->thread = std::thread([this, &connection = *connection] {
        serve(connection);
        // The descriptor is closed when the thread is reaped; the peer learns now.
        connection.socket.shutdown();
        connection.finished = true;
    });
}

// Finished connections still in the list do not count, since they may wait there until the accept
// loop next wakes. With 15 live connections a user gets a sixteenth; with 16 the next is closed.
bool IpcServer::hasRoomFor(const IpcPeer& peer)
{
    std::lock_guard lock(m_connectionsMutex);
    const auto held = std::count_if(m_connections.begin(), m_connections.end(), [&](const auto& connection) {
        return !connection->finished && connection->peer.uid == peer.uid;
    });
    return held < maximumConnectionsPerUser;
}

void IpcServer::logRefusal(uid_t user, const QString& text)
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_refusalLogMutex);
        const auto last = m_lastRefusalLogged.find(user);
        if (last != m_lastRefusalLogged.end() && now - last->second < std::chrono::minutes(1))
            return;
        // Only a logged refusal restarts the minute: after a line at 0 s, one at 50 s is dropped
        // and one at 70 s is written.
        m_lastRefusalLogged[user] = now;
    }
    qWarning().noquote() << "ipc: refused connection:" << text;
}

void IpcServer::joinFinishedConnections()
{
    std::lock_guard lock(m_connectionsMutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

// The peer check runs here, on the connection's own thread, so its file reads and group lookup do
// not hold up accepting.
void IpcServer::serve(Connection& connection)
{
    if (const std::optional<QString> refusal = m_peerCheck.refusalForPeer(connection.peer)) {
        logRefusal(connection.peer.uid, *refusal);
        return;
    }
    for (;;) {
        QString error;
        const std::optional<IpcMessage> message =
            connection.socket.receive(std::chrono::steady_clock::now() + idleTimeOut, &error);
        if (!message || message->isReply()) {
            // The text must match what IpcSocket::receive reports when no whole prefix arrived;
            // such an end is ordinary and stays out of the log.
            if (message || error != QStringLiteral("connection closed or timed out"))
                qWarning().noquote() << "ipc: dropped connection after a malformed message:"
                                     << (message ? QStringLiteral("unexpected reply") : error);
            return;
        }
        const Answer answer = m_handler(connection.peer, message->operation(), message->values());
        if (answer.kind == Answer::Kind::Refuse) {
            qWarning().noquote() << "ipc: dropped connection after a refused call of" << message->operation();
            return;
        }
        if (answer.kind == Answer::Kind::Reply && !connection.socket.send(IpcMessage::reply(answer.values)))
            return;
    }
}
