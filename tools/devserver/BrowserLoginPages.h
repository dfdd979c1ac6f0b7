#pragma once

#include "AccountBook.h"

#include <string>

namespace httplib { class Server; struct Request; struct Response; }

namespace devserver {

// The web login: a form reached with the client API key and the client's
// loopback port, which sends the browser back to that port with the result
// in the query, and the landing page the client then shows.
class BrowserLoginPages {
 public:
  BrowserLoginPages(std::string apiKey, AccountBook& accounts) : apiKey_(std::move(apiKey)), accounts_(accounts) {}
  void registerIn(httplib::Server& server);

 private:
  void showForm(const httplib::Request& request, httplib::Response& response) const;
  void submitForm(const httplib::Request& request, httplib::Response& response);
  bool admitted(const httplib::Request& request, httplib::Response& response, int& port) const;

  std::string apiKey_;
  AccountBook& accounts_;
};

}  // namespace devserver
