#pragma once

#include <QString>

#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// For tests: an HTTP address on 127.0.0.1 that takes connections and never
// answers, as a hung server does. It keeps every connection it took open
// until it goes.
class SilentEndpoint
{
public:
    SilentEndpoint()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::listen(m_listener, 16) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentEndpoint()
    {
        for (const int connection : m_connections)
            ::close(connection);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentEndpoint(const SilentEndpoint&) = delete;
    SilentEndpoint& operator=(const SilentEndpoint&) = delete;

    bool isListening() const { return m_port != 0; }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    // Takes the next connection a client makes within the time given.
    bool takeConnection(int milliseconds)
    {
        pollfd incoming{m_listener, POLLIN, 0};
        if (::poll(&incoming, 1, milliseconds) != 1)
            return false;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            m_connections.push_back(connection);
        return connection >= 0;
    }

    // Whether the client has closed the last connection taken, reading (and
    // dropping) whatever it sent; waits at most the time given.
    bool clientHasClosed(int milliseconds) const
    {
        if (m_connections.empty())
            return false;
        pollfd readable{m_connections.back(), POLLIN, 0};
        char sent[4096];
        while (::poll(&readable, 1, milliseconds) == 1) {
            const ssize_t length = ::recv(readable.fd, sent, sizeof sent, MSG_DONTWAIT);
            if (length <= 0)
                return true;
        }
        return false;
    }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_connections;
};
