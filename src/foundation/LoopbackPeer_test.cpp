/*
 * Tests the owner lookup in two ways. The table cases run ownerInTable on fixed text, which can
 * show users and socket states that a test could not easily create. The last test makes real
 * connections through LoopbackListener and asks ownerOf and admit about the accepted end, so it
 * depends on the kernel's own tables in /proc.
 */
#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// Lines as the kernel writes them: a browser's socket (user 1000) calling a
// listener on port 8080 (0x1F90), the listener's side of it (user 0), an
// earlier connection closed and waiting out its time, and an IPv6 socket of
// user 1001 speaking to the listener through a mapped address.
const QByteArray kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 41000 1 0 100 0 0 10 0\n"
    "   1: 0100007F:8A3C 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 52311 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:1F90 0100007F:8A3C 01 00000000:00000000 00:00000000 00000000     0        0 52312 1 0 20 4 30 10 -1\n"
    "   3: 0100007F:8A3E 0100007F:1F90 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0\n"
    "   4: 0000000000000000FFFF00000100007F:8A40 0000000000000000FFFF00000100007F:1F90 01 00000000:00000000 "
    "00:00000000 00000000  1001        0 52400 1 0 20 4 30 10 -1\n"
    "   5: 0100007F:8A42 0100007F:1F90 01 00000000:00000000\n";

struct TableCase {
    const char* name;
    const char* local;
    const char* remote;
    // None where the lookup must find no owner; this differs from 0, which is root.
    std::optional<uid_t> owner;
};

class LoopbackPeerTable : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(LoopbackPeerTable, GivesTheUserOfTheOpenSocketWithBothEnds)
{
    EXPECT_EQ(LoopbackPeer::ownerInTable(kTable, GetParam().local, GetParam().remote), GetParam().owner);
}

// The two ends must match in their own places: swapping them finds the listener's row, owned by
// user 0. The closed socket's row matches both ends but has inode 0. The short line has 5 fields
// and so no inode field. The header does match on its column names, yet its user column holds
// "tm->when", which is no number.
INSTANTIATE_TEST_SUITE_P(
    Lines, LoopbackPeerTable,
    ::testing::Values(TableCase{"browser", "0100007F:8A3C", "0100007F:1F90", 1000},
                      TableCase{"endsTheOtherWayRoundAreTheListenersSide", "0100007F:1F90", "0100007F:8A3C", 0},
                      TableCase{"lowerCase", "0100007f:8a3c", "0100007f:1f90", 1000},
                      TableCase{"closedSocketCountsAsNobodys", "0100007F:8A3E", "0100007F:1F90", std::nullopt},
                      TableCase{"mappedAddresses", "0000000000000000FFFF00000100007F:8A40",
                                "0000000000000000FFFF00000100007F:1F90", 1001},
                      TableCase{"lineCutShort", "0100007F:8A42", "0100007F:1F90", std::nullopt},
                      TableCase{"onlyOneEndMatches", "0100007F:8A3C", "0100007F:1F91", std::nullopt},
                      TableCase{"header", "local_address", "rem_address", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A listener on the IPv4 loopback address, as the browser logins use.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        // The port stays 0, so the kernel picks a free one and test runs do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        // Kept in network byte order, as getsockname gives it, so connectFrom can use it without
        // conversion.
        m_port = address.sin_port;
    }
    ~LoopbackListener() { ::close(m_socket); }

    // A connection from a socket of the family given; the caller closes both.
    std::pair<int, int> connectFrom(int family) const
    {
        const int caller = ::socket(family, SOCK_STREAM, 0);
        int connected = -1;
        if (family == AF_INET) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = m_port;
            connected = ::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            // The mapped address lets an IPv6 socket reach this IPv4 listener; the caller is then
            // listed in the tcp6 table while the accepted end is in tcp.
            inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
            address.sin6_port = m_port;
            connected = ::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        EXPECT_EQ(connected, 0);
        // The connection already waits in the listener's queue, so accept returns at once. If
        // connect failed, accept would block, as EXPECT_EQ does not stop the function.
        return {caller, ::accept(m_socket, nullptr, nullptr)};
    }

private:
    // Created by its initialiser, before the constructor's body binds it.
    int m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    in_port_t m_port = 0;
};

} // namespace

TEST(LoopbackPeer, FindsTheCallersUserForIPv4AndMappedIPv6CallersAndNobodyOnceTheCallerClosed)
{
    const LoopbackListener listener;
    // The IPv4 caller is found in the first table ownerOf reads; the IPv6 caller is missing there
    // and is found in the second.
    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4 caller" : "IPv6 caller");
        const auto [caller, accepted] = listener.connectFrom(family);
        ASSERT_GE(accepted, 0);
        // Caller and listener are both in this process, so the owner must be its own user.
        EXPECT_EQ(LoopbackPeer::ownerOf(accepted), ::geteuid());
        EXPECT_TRUE(LoopbackPeer::admit(accepted));
        ::close(caller);
        // The closed socket stays listed for a while, as nobody's.
        std::optional<uid_t> owner = ::geteuid();
        // Closing may take a moment to show in the table, so this asks up to 100 times, 10 ms
        // apart, about a second in all, and stops once no owner is found.
        for (int attempt = 0; attempt < 100 && owner; ++attempt, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            owner = LoopbackPeer::ownerOf(accepted);
        EXPECT_EQ(owner, std::nullopt);
        // The accepted end is still open here, so the refusal comes from the caller's lost owner,
        // not from a bad descriptor.
        EXPECT_FALSE(LoopbackPeer::admit(accepted));
        ::close(accepted);
    }
    // With no valid descriptor neither end can be read, so ownerOf finds nobody and admit refuses.
    EXPECT_FALSE(LoopbackPeer::admit(-1));
}
