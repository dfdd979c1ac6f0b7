#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

// Who is at the other end of a connection, as the kernel recorded it when
// the peer connected: its process, user, group and supplementary groups.
struct IpcPeer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;

    // Nothing when the kernel does not tell.
    static std::optional<IpcPeer> ofSocket(int connectedSocket);
    bool isInGroup(gid_t group) const;
};
