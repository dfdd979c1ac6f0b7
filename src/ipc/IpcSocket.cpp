/*
 * Sends and receives whole messages over a Unix stream socket and owns its descriptor, where -1
 * stands for none. Sending repeats until the full frame is out; receiving reads the length prefix,
 * checks it, then reads exactly that many bytes and decodes them. One absolute deadline covers a
 * whole message, so a peer that sends slowly cannot stretch it. After a failed send or receive the
 * stream may stand in the middle of a message, so the connection should not be used further.
 */
#include "IpcSocket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

int millisecondsUntil(std::optional<IpcSocket::Clock::time_point> deadline)
{
    if (!deadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - IpcSocket::Clock::now());
    // A passed deadline must give 0, not a negative number, which poll takes as no limit. With 0
    // poll still reports data that has already arrived.
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}
} // namespace

IpcSocket::IpcSocket(int descriptor) : m_descriptor(descriptor) {}

IpcSocket::~IpcSocket()
{
    close();
}

IpcSocket::IpcSocket(IpcSocket&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

IpcSocket& IpcSocket::operator=(IpcSocket&& other) noexcept
{
    if (this != &other) {
        close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

void IpcSocket::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

// Keeps the descriptor open, unlike close, so another thread can call it to wake one that waits in
// poll, and the number cannot be reused meanwhile.
void IpcSocket::shutdown()
{
    if (m_descriptor >= 0)
        ::shutdown(m_descriptor, SHUT_RDWR);
}

std::optional<IpcSocket> IpcSocket::connectTo(const QString& path, QString* error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    // A path as long as sun_path is refused too, to leave room for the closing zero: with 108
    // bytes, 107 is the longest.
    if (encoded.size() >= qsizetype(sizeof(address.sun_path))) {
        setError(error, QStringLiteral("socket path too long: %1").arg(path));
        return std::nullopt;
    }
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    IpcSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()
        || ::connect(socket.m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        setError(error, QStringLiteral("cannot connect to %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        return std::nullopt;
    }
    return socket;
}

bool IpcSocket::send(const IpcMessage& message)
{
    const std::optional<QByteArray> frame = message.toFrame();
    return frame && sendRaw(*frame);
}

bool IpcSocket::sendRaw(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // could end the process. A short count is normal: 6 of 10 bytes sent leaves 4 from offset
        // 6.
        const ssize_t n = ::send(m_descriptor, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool IpcSocket::waitReadable(std::optional<Clock::time_point> deadline)
{
    pollfd entry{m_descriptor, POLLIN, 0};
    for (;;) {
        // The time left is worked out anew after a signal, so interruptions do not lengthen the
        // wait.
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // A hang-up also counts as ready; the recv that follows then reports it.
        return ready > 0;
    }
}

bool IpcSocket::readExactly(char* buffer, std::size_t length, std::optional<Clock::time_point> deadline)
{
    std::size_t received = 0;
    while (received < length) {
        if (!waitReadable(deadline))
            return false;
        const ssize_t n = ::recv(m_descriptor, buffer + received, length - received, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        received += std::size_t(n);
    }
    return true;
}

std::optional<IpcMessage> IpcSocket::receive(std::optional<Clock::time_point> deadline, QString* error)
{
    char prefix[IpcMessage::lengthPrefixSize];
    if (!readExactly(prefix, sizeof(prefix), deadline)) {
        setError(error, QStringLiteral("connection closed or timed out"));
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so a prefix that claims 4 GiB reserves nothing.
    const std::optional<std::uint32_t> length = IpcMessage::payloadLength(prefix);
    if (!length) {
        setError(error, QStringLiteral("message length out of bounds"));
        return std::nullopt;
    }
    QByteArray payload(qsizetype(*length), Qt::Uninitialized);
    if (!readExactly(payload.data(), *length, deadline)) {
        setError(error, QStringLiteral("connection closed or timed out within a message"));
        return std::nullopt;
    }
    return IpcMessage::fromPayload(payload, error);
}
