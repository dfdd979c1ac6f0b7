#pragma once

#include "IpcMessage.h"

#include <QString>

#include <chrono>
#include <optional>

// One connected Unix-domain stream socket of the channel, owned (closed on
// destruction). Reads wait at most until their deadline; a message that is
// malformed or longer than the limit ends the read with nothing.
class IpcSocket
{
public:
    using Clock = std::chrono::steady_clock;

    explicit IpcSocket(int descriptor = -1);
    ~IpcSocket();
    IpcSocket(IpcSocket&& other) noexcept;
    IpcSocket& operator=(IpcSocket&& other) noexcept;
    IpcSocket(const IpcSocket&) = delete;
    IpcSocket& operator=(const IpcSocket&) = delete;

    // Nothing when no service listens at the path.
    static std::optional<IpcSocket> connectTo(const QString& path, QString* error = nullptr);

    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }

    bool send(const IpcMessage& message);
    bool sendRaw(const QByteArray& bytes);
    // Without a deadline the read waits as long as the peer keeps the connection.
    std::optional<IpcMessage> receive(std::optional<Clock::time_point> deadline = std::nullopt,
                                      QString* error = nullptr);
    // Makes blocked reads and writes of other threads return.
    void shutdown();

private:
    bool readExactly(char* buffer, std::size_t length, std::optional<Clock::time_point> deadline);
    bool waitReadable(std::optional<Clock::time_point> deadline);
    void close();

    int m_descriptor;
};
