#pragma once

#include "IpcPeer.h"
#include "IpcPeerCheck.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class IpcSocket;

// The service end of the channel. Each accepted connection is served on a
// thread of its own, so calls of different clients run at the same time.
// A peer the check refuses is disconnected before any of its messages is read.
// At most a fixed number of connections is served at once (more wait in the
// socket's queue), one user holds only a share of them (its further
// connections are closed at once), and a connection that sends no whole
// message for a while is closed, so that no caller can keep others out.
class IpcServer
{
public:
    static constexpr int maximumConnections = 64;
    static constexpr int maximumConnectionsPerUser = 16;
    static constexpr std::chrono::seconds idleTimeOut{30};

    struct Answer {
        enum class Kind { Reply, NoReply, Refuse };
        Kind kind;
        QVariantList values;

        static Answer reply(QVariantList values) { return {Kind::Reply, std::move(values)}; }
        static Answer noReply() { return {Kind::NoReply, {}}; }
        // Unknown operation or wrong arguments: the connection is closed.
        static Answer refuse() { return {Kind::Refuse, {}}; }
    };
    using Handler = std::function<Answer(const IpcPeer& peer, const QString& operation, const QVariantList& arguments)>;

    // Takes over the listening descriptor, which stays open until destruction.
    IpcServer(int listeningDescriptor, IpcPeerCheck peerCheck, Handler handler);
    ~IpcServer();
    IpcServer(const IpcServer&) = delete;
    IpcServer& operator=(const IpcServer&) = delete;

    // Starts accepting, or accepts again after stopAccepting.
    void start();
    // Leaves new connections waiting in the socket's queue, for whoever
    // listens next, and lets the accepted ones finish their calls (for at most
    // the given time).
    void stopAccepting(std::chrono::milliseconds patience);
    // Stops accepting, disconnects every client and waits for their threads.
    void stop();

private:
    struct Connection;

    void acceptLoop();
    void accept();
    bool hasRoomFor(const IpcPeer& peer);
    void serve(Connection& connection);
    void joinFinishedConnections();
    void endAcceptLoop();
    // At most one line a minute for each user, so that refusals cannot flood the log.
    void logRefusal(uid_t user, const QString& text);

    int m_listeningDescriptor;
    int m_stopEvent;
    IpcPeerCheck m_peerCheck;
    Handler m_handler;
    std::thread m_acceptThread;
    std::mutex m_connectionsMutex;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::mutex m_refusalLogMutex;
    std::map<uid_t, std::chrono::steady_clock::time_point> m_lastRefusalLogged;
};
