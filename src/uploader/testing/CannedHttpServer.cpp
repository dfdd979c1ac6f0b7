#include "CannedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

CannedHttpServer::CannedHttpServer(QByteArray answer) : m_answer(std::move(answer))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

CannedHttpServer::~CannedHttpServer()
{
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

QList<QByteArray> CannedHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QByteArray CannedHttpServer::httpAnswer(int status, const QByteArray& body, const QByteArray& extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void CannedHttpServer::serve()
{
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        answerOne(connection);
        ::close(connection);
    }
}

void CannedHttpServer::answerOne(int connection)
{
    QByteArray request;
    char buffer[4096];
    qsizetype expected = -1;
    while (expected < 0 || request.size() < expected) {
        const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0)
            break;
        request.append(buffer, received);
        const auto headerEnd = request.indexOf("\r\n\r\n");
        if (expected < 0 && headerEnd >= 0) {
            const auto lengthAt = request.toLower().indexOf("content-length:");
            const auto length = lengthAt >= 0 && lengthAt < headerEnd
                                    ? request.mid(lengthAt + 15, request.indexOf("\r\n", lengthAt) - lengthAt - 15)
                                          .trimmed()
                                          .toLongLong()
                                    : 0;
            expected = headerEnd + 4 + length;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }
    ::send(connection, m_answer.constData(), m_answer.size(), MSG_NOSIGNAL);
}
