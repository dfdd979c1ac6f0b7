/*
 * Declares the server object that owns all state and handlers, and whose life runs through
 * construction, start(), run() and stop(). Its members are destroyed in reverse order, so the
 * handlers go before the stores they refer to.
 */
#pragma once

#include "AccountBook.h"
#include "DevServerOptions.h"
#include "EventStore.h"
#include "FaultSwitches.h"
#include "PresentationStore.h"
#include "Seed.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace httplib { class ContentReader; class Server; struct Request; struct Response; }

namespace devserver {

class AuthCalls;
class BrowserLoginPages;
class ControlEndpoint;
class EndpointCalls;
class FileCalls;
class InfoCalls;
class PresentationCalls;
class ProfileCalls;
class RestDispatcher;
class ServerSettings;
class UpdatePackage;

// The whole server: state, REST calls, web pages, control and faults,
// served over HTTPS (or plain HTTP) on one port.
class DevServer {
 public:
  DevServer(DevServerOptions options, Seed seed);
  // Defined in the source file, because the unique_ptr members can only delete the types declared
  // above where those are complete.
  ~DevServer();

  // Prepares the state folder and certificate and binds the port.
  bool start(QString& error);
  // Serves until stop(); returns false when serving failed.
  bool run();
  // Call it from another thread than run(). Once start() has made the server, it waits until the
  // accept loop is running or run() has returned.
  void stop();

  // Empty until start() has bound the port; it then holds the port really in use, also when 0 was
  // asked for.
  const QString& address() const { return address_; }

 private:
  bool bind(QString& error);
  void buildHandlers();
  void route();
  void routePages();
  void servePost(const httplib::Request& request, httplib::Response& response,
                 const httplib::ContentReader& reader);
  void serveRest(const httplib::Request& request, httplib::Response& response, const std::string& body,
                 std::optional<FaultPlan> plan);
  void sendAnswer(const httplib::Request& request, httplib::Response& response,
                  const std::string& xml, std::optional<size_t> dropAfter);
  void stall(int seconds);

  DevServerOptions options_;
  Seed seed_;
  QString address_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<AccountBook> accounts_;
  std::unique_ptr<PresentationStore> store_;
  std::unique_ptr<EventStore> events_;
  // A plain member, so that the constructor can fill it before start() makes the rest.
  FaultSwitches faults_;
  std::unique_ptr<ServerSettings> settings_;
  std::unique_ptr<ProfileCalls> profileCalls_;
  std::unique_ptr<AuthCalls> authCalls_;
  std::unique_ptr<PresentationCalls> presentationCalls_;
  std::unique_ptr<FileCalls> fileCalls_;
  std::unique_ptr<EndpointCalls> endpointCalls_;
  std::unique_ptr<InfoCalls> infoCalls_;
  std::unique_ptr<RestDispatcher> dispatcher_;
  std::unique_ptr<BrowserLoginPages> loginPages_;
  std::unique_ptr<ControlEndpoint> control_;
  std::unique_ptr<UpdatePackage> updatePackage_;
  // Guards stopping_, which stall() tests while it waits on stopped_.
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  // Nothing sets it back, so after stop() a stall ends at once.
  bool stopping_ = false;
  // Atomic because run() sets it while stop() polls it from another thread without the mutex.
  std::atomic<bool> runEnded_{false};
};

}  // namespace devserver
