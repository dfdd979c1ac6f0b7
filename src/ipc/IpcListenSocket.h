#pragma once

#include <QString>

#include <optional>

// The service's listening socket: the one systemd hands over when it started
// the service on demand, else one the service binds itself.
class IpcListenSocket
{
public:
    // The first socket passed by systemd, when there is one.
    static std::optional<int> fromSystemd();
    // Binds the path afresh (a stale socket file is replaced); the folder is
    // created when missing. The socket is root's and the recording group's,
    // mode 0660, as the socket unit makes it; peers are checked per connection.
    static std::optional<int> listenAt(const QString& path, QString* error = nullptr);
    static std::optional<int> fromSystemdOrListenAt(const QString& path, QString* error = nullptr);
};
