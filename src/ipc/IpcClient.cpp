/*
 * Sends operations to the service over a socket opened for each call and closed when the call
 * returns. One path waits for a reply and hands back its values; the other stops once the message
 * is sent. Neither changes the client object, so there is no connection state to restore after a
 * failure.
 */
#include "IpcClient.h"

#include "IpcSocket.h"

namespace {
// Callers may pass no error pointer.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
} // namespace

IpcClient::IpcClient(QString socketPath, std::chrono::milliseconds replyTimeout)
    : m_socketPath(std::move(socketPath)), m_replyTimeout(replyTimeout)
{
}

std::optional<QVariantList> IpcClient::call(const QString& operation, const QVariantList& arguments,
                                            QString* error) const
{
    // Taken before connecting, so time spent on connecting and sending shortens the wait for the
    // reply.
    const auto deadline = IpcSocket::Clock::now() + m_replyTimeout;
    std::optional<IpcSocket> socket = IpcSocket::connectTo(m_socketPath, error);
    if (!socket)
        return std::nullopt;
    if (!socket->send(IpcMessage::call(operation, arguments))) {
        setError(error, QStringLiteral("cannot send %1").arg(operation));
        return std::nullopt;
    }
    const std::optional<IpcMessage> reply = socket->receive(deadline, error);
    // A missing reply leaves the error text to receive(); only a message of the wrong kind gets
    // its text here.
    if (!reply || !reply->isReply()) {
        if (reply)
            setError(error, QStringLiteral("the service answered with a call"));
        return std::nullopt;
    }
    return reply->values();
}

// True says nothing about whether the service carried out the operation, as no reply is read.
bool IpcClient::send(const QString& operation, const QVariantList& arguments, QString* error) const
{
    std::optional<IpcSocket> socket = IpcSocket::connectTo(m_socketPath, error);
    if (!socket)
        return false;
    if (!socket->send(IpcMessage::call(operation, arguments))) {
        setError(error, QStringLiteral("cannot send %1").arg(operation));
        return false;
    }
    return true;
}
