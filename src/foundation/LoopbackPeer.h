#pragma once

#include <QByteArray>

#include <optional>

#include <sys/types.h>

// The other end of a TCP connection made on this computer. Any local user
// can reach a loopback listener, so a listener that answers only its own
// user asks the kernel who made the connecting socket: the kernel's socket
// tables (/proc/net/tcp and tcp6) list each socket with its two ends and
// the user that made it, which no process can choose.
class LoopbackPeer
{
public:
    // The user that made the socket at the other end of the connected
    // socket; none when that socket is not open on this computer (a remote
    // peer, or one already closed).
    static std::optional<uid_t> ownerOf(int connectedSocket);
    // Whether a listener serves the connection: only when it comes from this
    // process's user. A connection refused is written to the log.
    static bool admit(int connectedSocket);
    // The user of the open socket with the given local and remote ends in one
    // socket table's text, the ends written as the table writes them
    // ("0100007F:1F90").
    static std::optional<uid_t> ownerInTable(const QByteArray& table, const QByteArray& localEnd,
                                             const QByteArray& remoteEnd);
};
