#pragma once

#include "IpcPeerCheck.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class IpcSocket;

// The service end of the channel. Each accepted connection is served on a
// thread of its own, so calls of different clients run at the same time.
// A peer the check refuses is disconnected before any of its messages is read.
class IpcServer
{
public:
    struct Answer {
        enum class Kind { Reply, NoReply, Refuse };
        Kind kind;
        QVariantList values;

        static Answer reply(QVariantList values) { return {Kind::Reply, std::move(values)}; }
        static Answer noReply() { return {Kind::NoReply, {}}; }
        // Unknown operation or wrong arguments: the connection is closed.
        static Answer refuse() { return {Kind::Refuse, {}}; }
    };
    using Handler = std::function<Answer(const QString& operation, const QVariantList& arguments)>;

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
    void serve(Connection& connection);
    void joinFinishedConnections();
    void endAcceptLoop();

    int m_listeningDescriptor;
    int m_stopEvent;
    IpcPeerCheck m_peerCheck;
    Handler m_handler;
    std::thread m_acceptThread;
    std::mutex m_connectionsMutex;
    std::list<std::unique_ptr<Connection>> m_connections;
};
