/*
 * Plays the uploader service for tests on a real socket in a temporary folder. Each incoming
 * request passes through answer(), which records it, waits while replies are held and then returns
 * the scripted values. The handler and the test's threads share the replies, the calls and the
 * holding flag under one mutex, with one condition variable for both new calls and release.
 * Replies and recorded calls survive stop(), so a test can start the service again and go on
 * counting.
 */
#pragma once

#include "IpcListenSocket.h"
#include "IpcServer.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <condition_variable>
#include <memory>
#include <mutex>

// For tests: a service on the real channel that answers each operation with
// the values set for it, records every call, and can hold its answers back
// until released (as a hung service would).
class ScriptedUploaderService
{
public:
    struct Call {
        QString operation;
        QVariantList arguments;
    };

    ScriptedUploaderService()
    {
        QFile trusted(m_folder.filePath(QStringLiteral("trusted-clients")));
        trusted.open(QIODevice::WriteOnly);
        // The test is its own client, so the path of the running executable is what the peer
        // check's file has to list.
        trusted.write(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toUtf8() + '\n');
        trusted.close();
        trusted.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    ~ScriptedUploaderService() { stop(); }

    QString socketPath() const { return m_folder.filePath(QStringLiteral("uploader.sock")); }

    void start()
    {
        const std::optional<int> descriptor = IpcListenSocket::listenAt(socketPath());
        m_server = std::make_unique<IpcServer>(
            *descriptor, IpcPeerCheck(m_folder.filePath(QStringLiteral("trusted-clients"))),
            [this](const IpcPeer&, const QString& operation, const QVariantList& arguments) {
                return answer(operation, arguments);
            });
        m_server->start();
    }

    void stop()
    {
        // Must come before the server is destroyed: a handler still held in answer() would
        // otherwise go on waiting.
        release();
        m_server.reset();
    }

    void setReply(const QString& operation, const QVariantList& values)
    {
        std::scoped_lock lock(m_mutex);
        m_replies[operation] = values;
    }

    void holdReplies()
    {
        std::scoped_lock lock(m_mutex);
        m_holding = true;
    }

    void release()
    {
        {
            std::scoped_lock lock(m_mutex);
            m_holding = false;
        }
        m_changed.notify_all();
    }

    QList<Call> calls() const
    {
        std::scoped_lock lock(m_mutex);
        return m_calls;
    }

    // Waits (a few seconds at most) until that many calls have come in.
    bool waitForCalls(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before waiting, so calls that came in earlier count, and the
        // result is false if five seconds pass without enough of them.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_calls.size() >= count; });
    }

    QStringList operations() const
    {
        QStringList names;
        // Works on the copy that calls() returns, so the mutex is not held here and is not locked
        // twice.
        for (const Call& call : calls())
            names.append(call.operation);
        return names;
    }

private:
    IpcServer::Answer answer(const QString& operation, const QVariantList& arguments)
    {
        std::unique_lock lock(m_mutex);
        m_calls.append({operation, arguments});
        // Announced before the hold, so waitForCalls can see a call whose answer is still held
        // back.
        m_changed.notify_all();
        // Waiting gives up the mutex, so the test can still change a reply or release the hold;
        // the reply is looked up only afterwards.
        m_changed.wait(lock, [this] { return !m_holding; });
        if (operation == QStringLiteral("updateAllEndpoints"))
            return IpcServer::Answer::noReply();
        // An operation with no reply set is answered with an empty list.
        return IpcServer::Answer::reply(m_replies.value(operation));
    }

    QTemporaryDir m_folder;
    std::unique_ptr<IpcServer> m_server;
    mutable std::mutex m_mutex;
    // Wakes both waitForCalls and held handlers, which wait for different things; hence notify_all
    // wherever it is signalled.
    std::condition_variable m_changed;
    bool m_holding = false;
    QMap<QString, QVariantList> m_replies;
    QList<Call> m_calls;
};
