#pragma once

namespace httplib { struct Request; }

namespace devserver {

// Cuts the TCP connection a request came on, so the client sees the peer
// vanish instead of an answer. The HTTP library does not hand out its
// sockets, so a plain connection is found by its two port numbers.
class ConnectionDropper {
 public:
  static bool drop(const httplib::Request& request);
};

}  // namespace devserver
