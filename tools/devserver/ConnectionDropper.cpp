/*
 * Finds the socket behind an HTTP request and shuts it down in both directions. The descriptor is
 * only shut down, not closed, because the HTTP library still owns it.
 */
#include "ConnectionDropper.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace devserver {

namespace {

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

bool connects(int fd, int localPort, int remotePort) {
  sockaddr_storage local{};
  sockaddr_storage remote{};
  socklen_t localSize = sizeof local;
  socklen_t remoteSize = sizeof remote;
  // Both calls fail for a descriptor that is not a connected socket, so files, pipes and the
  // listening socket drop out here.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) return false;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0) return false;
  return portOf(local) == localPort && portOf(remote) == remotePort;
}

int socketOf(const httplib::Request& request) {
  // A TLS request carries its SSL object, which knows the descriptor; only plain HTTP needs the
  // search.
  if (request.ssl != nullptr) return SSL_get_fd(request.ssl);
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    // The entries "." and ".." become 0 in atoi() and fall out together with the standard streams.
    if (fd > 2 && connects(fd, request.local_port, request.remote_port)) {
      found = fd;
      break;
    }
  }
  closedir(fds);
  return found;
}

}  // namespace

bool ConnectionDropper::drop(const httplib::Request& request) {
  const int fd = socketOf(request);
  return fd >= 0 && shutdown(fd, SHUT_RDWR) == 0;
}

}  // namespace devserver
