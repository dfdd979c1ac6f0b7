#include "LoopbackPeer.h"

#include <QDebug>
#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// A line of a socket table: "sl local remote st queues timer retransmits uid timeout inode ...".
constexpr qsizetype kLocalField = 1;
constexpr qsizetype kRemoteField = 2;
constexpr qsizetype kUidField = 7;
constexpr qsizetype kInodeField = 9;

// One end of a connection; an IPv4 end as its IPv4-mapped IPv6 address.
struct End {
    in6_addr address{};
    in_port_t port = 0;
};

std::optional<End> socketEnd(int socket, bool peer)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    if ((peer ? ::getpeername(socket, address, &length) : ::getsockname(socket, address, &length)) != 0)
        return std::nullopt;
    End end;
    if (storage.ss_family == AF_INET) {
        const auto* four = reinterpret_cast<const sockaddr_in*>(&storage);
        end.address.s6_addr[10] = end.address.s6_addr[11] = 0xff;
        std::memcpy(&end.address.s6_addr[12], &four->sin_addr, 4);
        end.port = four->sin_port;
        return end;
    }
    if (storage.ss_family == AF_INET6) {
        const auto* six = reinterpret_cast<const sockaddr_in6*>(&storage);
        end.address = six->sin6_addr;
        end.port = six->sin6_port;
        return end;
    }
    return std::nullopt;
}

// The end as the kernel writes it: each 32-bit word of the address as this
// machine holds it in memory, then the port, all in upper-case hex.
QByteArray tableText(const unsigned char* address, size_t length, in_port_t port)
{
    QByteArray text;
    for (size_t offset = 0; offset < length; offset += 4) {
        quint32 word = 0;
        std::memcpy(&word, address + offset, 4);
        text += QByteArray::number(word, 16).rightJustified(8, '0');
    }
    return (text + ':' + QByteArray::number(ntohs(port), 16).rightJustified(4, '0')).toUpper();
}

// The IPv4 table lists IPv4 sockets; the IPv6 table lists IPv6 sockets,
// which may also speak to IPv4 ends through mapped addresses.
std::optional<QByteArray> inTable(const End& end, bool ipv6Table)
{
    if (ipv6Table)
        return tableText(end.address.s6_addr, 16, end.port);
    if (!IN6_IS_ADDR_V4MAPPED(&end.address))
        return std::nullopt;
    return tableText(end.address.s6_addr + 12, 4, end.port);
}

} // namespace

std::optional<uid_t> LoopbackPeer::ownerOf(int connectedSocket)
{
    const std::optional<End> ours = socketEnd(connectedSocket, false);
    const std::optional<End> theirs = socketEnd(connectedSocket, true);
    if (!ours || !theirs)
        return std::nullopt;
    for (const bool ipv6Table : {false, true}) {
        // The peer's socket has the two ends the other way round.
        const std::optional<QByteArray> local = inTable(*theirs, ipv6Table);
        const std::optional<QByteArray> remote = inTable(*ours, ipv6Table);
        QFile table(ipv6Table ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
        if (!local || !remote || !table.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<uid_t> owner = ownerInTable(table.readAll(), *local, *remote))
            return owner;
    }
    return std::nullopt;
}

bool LoopbackPeer::admit(int connectedSocket)
{
    const std::optional<uid_t> owner = ownerOf(connectedSocket);
    if (owner && *owner == ::geteuid())
        return true;
    // Another user's process could otherwise, for one, log the presenter into its own account.
    if (owner)
        qWarning("Refused a loopback connection from user %u", unsigned(*owner));
    else
        qWarning("Refused a loopback connection from a socket no process of this computer holds");
    return false;
}

std::optional<uid_t> LoopbackPeer::ownerInTable(const QByteArray& table, const QByteArray& localEnd,
                                                const QByteArray& remoteEnd)
{
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() <= kInodeField || fields[kLocalField].compare(localEnd, Qt::CaseInsensitive) != 0 ||
            fields[kRemoteField].compare(remoteEnd, Qt::CaseInsensitive) != 0)
            continue;
        // A socket no process holds any more (closed, or waiting out its
        // time) has no inode and is listed as root's, whoever made it.
        if (fields[kInodeField] == "0")
            continue;
        bool isNumber = false;
        const uint owner = fields[kUidField].toUInt(&isNumber);
        if (isNumber)
            return uid_t(owner);
    }
    return std::nullopt;
}
