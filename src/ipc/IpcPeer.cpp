/*
 * Asks the kernel for the credentials stored with a connected Unix socket and answers group
 * questions from that copy; a peer whose data cannot be read in full yields nothing.
 */
#include "IpcPeer.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

std::optional<IpcPeer> IpcPeer::ofSocket(int connectedSocket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(connectedSocket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0)
        return std::nullopt;
    IpcPeer peer{credentials.pid, credentials.uid, credentials.gid, {}};
    // The supplementary groups as they were at connect time; the kernel caps them at 65536.
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        length = socklen_t(groups.size() * sizeof(gid_t));
        if (::getsockopt(connectedSocket, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
            groups.resize(length / sizeof(gid_t));
            peer.groups = std::move(groups);
            return peer;
        }
        if (errno != ERANGE)
            return std::nullopt;
        // On ERANGE the kernel has put the needed size into length: a peer in 100 groups fails
        // with 256 bytes, gets 400 back and succeeds on the second attempt.
        groups.resize(length / sizeof(gid_t));
    }
    return std::nullopt;
}

bool IpcPeer::isInGroup(gid_t group) const
{
    // The primary group is compared separately because the supplementary list need not contain it.
    return gid == group || std::find(groups.begin(), groups.end(), group) != groups.end();
}
