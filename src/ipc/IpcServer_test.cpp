/*
 * Runs a real IpcServer on a socket in a temporary folder and drives it with IpcClient or with raw
 * frames. The fixture's handler records each operation and chooses the answer by its name: echo,
 * one-way, block until released, or refuse. Test threads and serving threads share m_operations
 * and m_released under m_mutex and signal changes through m_changed. Calls succeed only where the
 * trusted-clients file and the test binary belong to root, so the tests that expect a reply need
 * such an environment.
 */
#include "IpcClient.h"
#include "IpcListenSocket.h"
#include "IpcServer.h"
#include "IpcSocket.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <condition_variable>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {
using namespace std::chrono_literals;

QString ownExecutable()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

class IpcServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        writeTrustedClients(ownExecutable().toUtf8() + "\n", 0644);
    }

    // Blocked handlers are released before the server goes, because its destructor joins their
    // threads. The server is destroyed here and not with the fixture's members, since m_mutex and
    // m_changed, which the handler uses, are declared after it and would be gone first.
    void TearDown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        m_server.reset();
    }

    // The mode is set by chmod after writing, since the mode of a newly created file depends on
    // the umask and an existing file keeps its own.
    void writeTrustedClients(const QByteArray& content, mode_t mode)
    {
        QFile file(trustedClientsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        ::chmod(QFile::encodeName(trustedClientsPath()).constData(), mode);
    }

    QString trustedClientsPath() const { return m_folder.filePath(QStringLiteral("trusted-clients")); }
    QString socketPath() const { return m_folder.filePath(QStringLiteral("uploader.sock")); }

    void startServer()
    {
        const std::optional<int> descriptor = IpcListenSocket::listenAt(socketPath());
        ASSERT_TRUE(descriptor);
        m_server = std::make_unique<IpcServer>(*descriptor, IpcPeerCheck(trustedClientsPath()),
                                               [this](const IpcPeer&, const QString& operation, const QVariantList& arguments) {
                                                   return handle(operation, arguments);
                                               });
        m_server->start();
    }

    // Runs on the serving threads and records the operation before answering, so a test that has
    // seen a reply also finds the operation recorded.
    IpcServer::Answer handle(const QString& operation, const QVariantList& arguments)
    {
        std::unique_lock lock(m_mutex);
        m_operations.append(operation);
        m_changed.notify_all();
        if (operation == QStringLiteral("echo"))
            return IpcServer::Answer::reply(arguments);
        if (operation == QStringLiteral("oneWay"))
            return IpcServer::Answer::noReply();
        if (operation == QStringLiteral("block")) {
            // The wait gives up m_mutex, so other calls can be recorded while this one blocks.
            m_changed.wait(lock, [this] { return m_released; });
            return IpcServer::Answer::reply({});
        }
        return IpcServer::Answer::refuse();
    }

    // Lets a test go on as soon as the handler has seen count operations, and gives up after 5 s
    // so that a lost call fails the test instead of hanging it.
    bool waitForOperations(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return m_operations.size() >= count; });
    }

    QStringList operations()
    {
        std::lock_guard lock(m_mutex);
        return m_operations;
    }

    // Sends raw bytes and tells whether the service closed the connection without answering.
    bool serviceDropsAfter(const QByteArray& bytes)
    {
        std::optional<IpcSocket> socket = IpcSocket::connectTo(socketPath());
        if (!socket || !socket->sendRaw(bytes))
            return false;
        char byte;
        // recv gives 0 for an orderly close; an answer would give 1 and an error -1.
        return ::recv(socket->descriptor(), &byte, 1, 0) == 0;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<IpcServer> m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_operations;
    bool m_released = false;
};

// The stated length is independent of the payload's size, so a prefix can claim more than follows.
QByteArray frameWithLength(quint32 length, const QByteArray& payload)
{
    QByteArray prefix(4, Qt::Uninitialized);
    qToBigEndian<quint32>(length, prefix.data());
    return prefix + payload;
}
} // namespace

TEST_F(IpcServerTest, CallsGetTheirOwnReplyAndOneWayCallsNone)
{
    startServer();
    const IpcClient client(socketPath());

    std::vector<std::thread> callers;
    std::atomic<int> matching{0};
    // Each caller sends its own number, so a reply that reached the wrong caller is not counted.
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&, i] {
            const auto reply = client.call(QStringLiteral("echo"), {qint64(i), QVariant()});
            if (reply && reply->size() == 2 && reply->at(0).toLongLong() == i && !reply->at(1).isValid())
                ++matching;
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(matching, 8);

    EXPECT_TRUE(client.send(QStringLiteral("oneWay"), {QStringLiteral("x")}));
    // A one-way call brings no answer to wait for, so the test waits for the handler: eight echoes
    // and this call make nine.
    EXPECT_TRUE(waitForOperations(9));
    EXPECT_EQ(operations().last(), QStringLiteral("oneWay"));
}

TEST_F(IpcServerTest, UntrustedPeersAreRefusedBeforeAnyOperation)
{
    struct Case {
        const char* name;
        QByteArray content;
        mode_t mode;
    };
    // The two writable files list the right executable, so their mode alone gets the peer refused.
    // The relative path is skipped, which leaves an empty list.
    const std::vector<Case> cases = {
        {"executable not listed", "/usr/bin/true\n", 0644},
        {"file writable by others", ownExecutable().toUtf8() + "\n", 0666},
        {"file writable by group", ownExecutable().toUtf8() + "\n", 0664},
        {"relative path only", "relative/path\n", 0644},
    };
    startServer();
    for (const Case& c : cases) {
        writeTrustedClients(c.content, c.mode);
        QString error;
        EXPECT_FALSE(IpcClient(socketPath()).call(QStringLiteral("echo"), {}, &error)) << c.name;
    }
    QFile::remove(trustedClientsPath());
    EXPECT_FALSE(IpcClient(socketPath()).call(QStringLiteral("echo"), {})) << "no file";
    EXPECT_TRUE(operations().isEmpty());
}

TEST_F(IpcServerTest, MalformedMessagesCloseOnlyTheirConnection)
{
    startServer();
    // The cases fail at successive stages: the length bounds, the decoding of seven bytes with a
    // true length, the check for replies in serve, and the handler's refusal.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"zero length", frameWithLength(0, {})},
        {"oversized length", frameWithLength(0xFFFFFFFFu, "x")},
        {"garbage payload", frameWithLength(7, "garbage")},
        {"a reply instead of a call", IpcMessage::reply({}).toFrame().value()},
        {"unknown operation", IpcMessage::call(QStringLiteral("nonsense"), {}).toFrame().value()},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_TRUE(serviceDropsAfter(bytes)) << name;

    const auto reply = IpcClient(socketPath()).call(QStringLiteral("echo"), {QStringLiteral("still serving")});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(0), QStringLiteral("still serving"));
}

TEST_F(IpcServerTest, CallWaitsNoLongerThanItsTimeOut)
{
    startServer();
    // Nothing releases block before TearDown, so the client's own 200 ms limit has to end this
    // call.
    EXPECT_FALSE(IpcClient(socketPath(), 200ms).call(QStringLiteral("block"), {}));
    EXPECT_FALSE(IpcClient(m_folder.filePath(QStringLiteral("absent.sock"))).call(QStringLiteral("echo"), {}));
}

// A service that stops accepting still answers the call it has taken, and a
// connection that arrives meanwhile waits in the queue for the next listener.
TEST_F(IpcServerTest, StoppingToAcceptAnswersTakenCallsAndLeavesNewOnesQueued)
{
    startServer();
    std::optional<QVariantList> takenReply;
    std::thread taken([&] { takenReply = IpcClient(socketPath()).call(QStringLiteral("block"), {}); });
    ASSERT_TRUE(waitForOperations(1));
    // Without patience the listener is closed before the next client connects.
    m_server->stopAccepting(0ms);
    // This call waits for the taken connection to end, which needs the release further down, so it
    // gets its own thread.
    std::thread stopping([&] { m_server->stopAccepting(5s); });

    std::optional<QVariantList> queuedReply;
    std::thread queued([&] { queuedReply = IpcClient(socketPath()).call(QStringLiteral("echo"), {qint64(7)}); });
    // Gives the queued client time to connect; if the server still accepted, its echo would be
    // recorded too and the count below would be 2.
    std::this_thread::sleep_for(200ms);
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
    stopping.join();
    taken.join();
    EXPECT_TRUE(takenReply);
    EXPECT_EQ(operations().size(), 1);  // the queued call was not taken

    m_server->start();
    queued.join();
    ASSERT_TRUE(queuedReply);
    EXPECT_EQ(queuedReply->value(0).toLongLong(), 7);
}
