/*
 * Puts the server together and carries each REST call from the socket to its answer. start() must
 * succeed before run(), which blocks until stop() is called from another thread. A POST goes
 * through servePost(), which may cut it while its body still arrives, and then joins the GET calls
 * in serveRest(), where the fault plan is applied, the dispatcher is asked and sendAnswer()
 * replies. The control endpoint works on the same faults and settings as the calls, so its changes
 * take effect while the server runs.
 */
#include "DevServer.h"

#include "AuthCalls.h"
#include "BrowserLoginPages.h"
#include "ConnectionDropper.h"
#include "ControlEndpoint.h"
#include "EndpointCalls.h"
#include "FileCalls.h"
#include "InfoCalls.h"
#include "MultipartForm.h"
#include "PresentationCalls.h"
#include "ProfileCalls.h"
#include "RestDispatcher.h"
#include "SelfSignedCertificate.h"
#include "ServerSettings.h"
#include "UpdatePackage.h"

#include <chrono>
#include <thread>
#include <httplib.h>

#include <QDir>
#include <QJsonDocument>

#include <cstdio>

namespace devserver {

namespace {

constexpr size_t maxBodyBytes = 64 * 1024 * 1024;
constexpr char xmlType[] = "text/xml; charset=utf-8";
constexpr char formTypeHeader[] = "X-Tavrin-Form-Type";

// Everything that is not one of the server's own pages is a REST call; the
// clients may put the REST address at any path.
constexpr char restPaths[] =
    R"(^(?!/(login|landing|__control|analytics|crash-reports|downloads|presentations)(/|$)).*)";

// The recorder's multipart forms end their lines in bare line feeds, which
// the HTTP library's own form parser refuses. Moving the content type aside
// before the body is read makes the library hand over the raw body.
httplib::Server::HandlerResponse setFormAside(const httplib::Request& request, httplib::Response&) {
  // The library passes the request as const, but the header has to change in the request itself
  // for the body reader to see it. The type is held in a string of its own because erase() removes
  // the header it came from.
  auto& raw = const_cast<httplib::Request&>(request);
  const std::string type = raw.get_header_value("Content-Type");
  if (type.rfind("multipart/", 0) == 0) {
    raw.headers.erase("Content-Type");
    raw.headers.emplace(formTypeHeader, type);
  }
  // Unhandled lets the library go on to the routes; Handled would end the request here.
  return httplib::Server::HandlerResponse::Unhandled;
}

void storeEvent(const httplib::Request& request, httplib::Response& response, bool mustBeJson,
                const std::function<QString(const std::string&)>& store) {
  // An unreadable body gets 400 and never reaches store(). With mustBeJson the body has to parse
  // as a JSON object or array; otherwise it is enough that it is not empty. An empty name from
  // store() means that nothing was written and gives 500.
  const bool readable = !request.body.empty() &&
      (!mustBeJson || !QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).isNull());
  const QString name = readable ? store(request.body) : QString();
  response.status = readable ? (name.isEmpty() ? 500 : 200) : 400;
  const QJsonObject body = name.isEmpty() ? QJsonObject{{"error", "not stored"}} : QJsonObject{{"stored", name}};
  response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

std::string presentationPage(const std::optional<PresentationRecord>& presentation, bool complete) {
  if (!presentation) return "<!DOCTYPE html><html><body><h1>No such presentation</h1></body></html>";
  // The id stands in when the metadata holds no title text.
  const QString title = presentation->metadata.value("presentationTitle").toString(presentation->id);
  const QString state = presentation->cancelled ? "cancelled" : complete ? "complete" : "uploading";
  // The three texts go into one arg() call, which replaces all markers in a single pass, so a
  // title that contains "%2" is shown as it is.
  return QString("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                 "<body><h1>%1</h1><p>Presentation %2: %3.</p></body></html>")
      .arg(title.toHtmlEscaped(), presentation->id, state)
      .toStdString();
}

}  // namespace

DevServer::DevServer(DevServerOptions options, Seed seed)
    : options_(std::move(options)), seed_(std::move(seed)) {
  // A key from the options wins over the seed's, and an empty option leaves the seed's value in
  // place. The faults are set here too, so they hold from the first request on.
  if (!options_.apiKey.isEmpty()) seed_.apiKey = options_.apiKey;
  if (!options_.secretKey.isEmpty()) seed_.secretKey = options_.secretKey;
  for (const FaultSwitches::Rule& rule : options_.faults) faults_.add(rule);
  faults_.setRefuseSignatures(options_.refuseSignatures);
}

DevServer::~DevServer() = default;

bool DevServer::start(QString& error) {
  if (seed_.apiKey.isEmpty() || seed_.secretKey.isEmpty()) {
    error = "no API key or secret key configured (seed file or --api-key/--secret-key)";
    return false;
  }
  // The folder must exist before bind(), which has the certificate and key written into it.
  if (!QDir().mkpath(options_.stateDir)) {
    error = "cannot create the state folder " + options_.stateDir;
    return false;
  }
  // Binding comes before the stores because ServerSettings is given address_, which bind() fills
  // in with the real port number.
  if (!bind(error)) return false;
  accounts_ = std::make_unique<AccountBook>(options_.stateDir, seed_.users);
  store_ = std::make_unique<PresentationStore>(options_.stateDir);
  events_ = std::make_unique<EventStore>(options_.stateDir);
  settings_ = std::make_unique<ServerSettings>(seed_, address_);
  updatePackage_ = UpdatePackage::create(options_.stateDir, options_.updateSigningKey, options_.updatePackage, error);
  if (!updatePackage_) return false;
  // The handlers are built on the stores made above, and route() in turn registers the login pages
  // and control endpoint that buildHandlers() makes, so this order must stay.
  buildHandlers();
  route();
  return true;
}

bool DevServer::bind(QString& error) {
  const QDir state(options_.stateDir);
  if (options_.plainHttp) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    const QString cert = state.filePath("cert.pem");
    const QString key = state.filePath("key.pem");
    if (!SelfSignedCertificate::generate(cert, key, error)) return false;
    server_ = std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(),
                                                   key.toLocal8Bit().constData());
  }
  // An SSLServer that cannot load its certificate or key is still constructed and shows the
  // failure only here.
  if (!server_->is_valid()) {
    error = "cannot set up the TLS server";
    return false;
  }
  const std::string host = options_.host.toStdString();
  int port = options_.port;
  // Port 0 lets the system choose a free port, and the library returns its number, or a negative
  // one on failure. The fixed-port branch sets -1 for the same reason, so one test below covers
  // both.
  if (port == 0) {
    port = server_->bind_to_any_port(host);
  } else if (!server_->bind_to_port(host, port)) {
    port = -1;
  }
  if (port <= 0) {
    error = QString("cannot listen on %1:%2").arg(options_.host).arg(options_.port);
    return false;
  }
  // An IPv6 host needs brackets in a URL, or its colons would run into the port: "::1" is shown as
  // "[::1]".
  const QString shownHost = options_.host.contains(':') ? "[" + options_.host + "]" : options_.host;
  address_ = QString("%1://%2:%3").arg(options_.plainHttp ? "http" : "https", shownHost).arg(port);
  return true;
}

void DevServer::buildHandlers() {
  // Must come first, since PresentationCalls is given *profileCalls_ below.
  profileCalls_ = std::make_unique<ProfileCalls>(*accounts_, seed_);
  authCalls_ = std::make_unique<AuthCalls>(*accounts_);
  presentationCalls_ = std::make_unique<PresentationCalls>(*accounts_, *store_, *settings_, *profileCalls_);
  fileCalls_ = std::make_unique<FileCalls>(*accounts_, *store_);
  endpointCalls_ = std::make_unique<EndpointCalls>(*settings_);
  infoCalls_ = std::make_unique<InfoCalls>(*settings_, *events_);
  CallTable table;
  profileCalls_->registerIn(table);
  authCalls_->registerIn(table);
  presentationCalls_->registerIn(table);
  fileCalls_->registerIn(table);
  endpointCalls_->registerIn(table);
  infoCalls_->registerIn(table);
  // The table is moved into the dispatcher, so each registerIn() call has to come before this
  // line.
  dispatcher_ = std::make_unique<RestDispatcher>(seed_.apiKey.toStdString(), seed_.secretKey.toStdString(),
                                                 *accounts_, faults_, std::move(table));
  loginPages_ = std::make_unique<BrowserLoginPages>(seed_.apiKey.toStdString(), *accounts_);
  control_ = std::make_unique<ControlEndpoint>(faults_, *settings_);
}

void DevServer::route() {
  httplib::Server& server = *server_;
  server.set_payload_max_length(maxBodyBytes);
  // A worker thread stays with its connection while that is kept alive, so the short timeout frees
  // workers from idle clients. A call held in stall() also occupies one of the 32 threads.
  server.set_keep_alive_timeout(2);
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_pre_routing_handler(setFormAside);
  loginPages_->registerIn(server);
  control_->registerIn(server);
  routePages();
  // The pattern shuts out whole path segments only: "/login" and "/login/x" are not REST calls,
  // but "/" and "/logins" are.
  server.Get(restPaths, [this](const httplib::Request& q, httplib::Response& r) {
    serveRest(q, r, {}, std::nullopt);
  });
  // The overload with a ContentReader hands over the body piece by piece, which servePost() needs
  // to cut a request midway. The body therefore travels as a separate argument and not in
  // request.body.
  server.Post(restPaths, [this](const httplib::Request& q, httplib::Response& r,
                                const httplib::ContentReader& reader) {
    servePost(q, r, reader);
  });
}

void DevServer::routePages() {
  httplib::Server& server = *server_;
  server.Get(InfoCalls::packagePath().toStdString(), [this](const httplib::Request&, httplib::Response& r) {
    // The version is read at each download, so a clientVersion set through the control endpoint
    // shows in the next archive.
    const std::string archive = updatePackage_->archive(settings_->clientVersion());
    r.status = archive.empty() ? 500 : 200;
    r.set_content(archive, "application/zip");
  });
  server.Get(R"(/presentations/([0-9a-f-]+))", [this](const httplib::Request& q, httplib::Response& r) {
    // The route's pattern lets only lower-case hex digits and dashes through as the id.
    const auto presentation = store_->presentation(QString::fromStdString(q.matches[1]));
    r.status = presentation ? 200 : 404;
    r.set_content(presentationPage(presentation, store_->isComplete(presentation ? presentation->id : QString())),
                  "text/html; charset=utf-8");
  });
  server.Post("/analytics", [this](const httplib::Request& q, httplib::Response& r) {
    storeEvent(q, r, true, [this](const std::string& b) { return events_->storeAnalytics(b); });
  });
  server.Post("/crash-reports", [this](const httplib::Request& q, httplib::Response& r) {
    storeEvent(q, r, false, [this](const std::string& b) { return events_->storeCrashReport(b); });
  });
}

bool DevServer::run() {
  std::printf("listening on %s\n", qPrintable(address_));
  // Output to a pipe is buffered in blocks, so without the flush a process waiting for this line
  // would not see it while the server runs.
  std::fflush(stdout);
  const bool served = server_->listen_after_bind();
  // Releases a stop() that is waiting for an accept loop which has already ended or never began.
  runEnded_ = true;
  return served;
}

void DevServer::stop() {
  {
    // The flag changes under the mutex so that a stall() between testing it and going to sleep
    // cannot miss the wake-up.
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  // Before start() has made a server there is nothing to stop.
  if (!server_) return;
  // The server ignores a stop that comes before its accept loop has begun, and would then
  // serve on; a stop that arrives that early waits for the loop.
  while (!server_->is_running() && !runEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server_->stop();
}

// The faults of a POST call are known as soon as its method has arrived,
// so that a request can be cut after a given number of its bytes.
void DevServer::servePost(const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) {
  std::string body;
  std::optional<FaultPlan> plan;
  bool cut = false;
  reader([&](const char* data, size_t size) {
    body.append(data, size);
    // The plan is looked up once, on the first piece that completes the method's value, and is
    // then handed on, so that serveRest() does not ask for it again.
    if (!plan) {
      const auto method = MultipartForm::peekValue(body, "method");
      if (method) plan = faults_.planFor(*method);
    }
    // The limit is tested after each piece, so the cut falls on a piece's end: with a limit of
    // 1000 and pieces ending at 800 and 1600 bytes, it comes at 1600. It also cannot come before
    // the method is known.
    cut = plan && plan->dropRequestAfter && body.size() >= *plan->dropRequestAfter;
    return !cut;
  });
  if (cut) {
    ConnectionDropper::drop(request);
    return;
  }
  // The plan is still empty if the method could not be read from the raw body; serveRest() then
  // looks it up by the parsed call.
  serveRest(request, response, body, plan);
}

void DevServer::serveRest(const httplib::Request& request, httplib::Response& response,
                          const std::string& body, std::optional<FaultPlan> knownPlan) {
  auto call = RestCall::fromHttp(request, request.get_header_value(formTypeHeader), body);
  if (!call) return sendAnswer(request, response, RestAnswer::failure(ServerError::malformedRequest).toXml(), {});
  const FaultPlan plan = knownPlan ? *knownPlan : faults_.planFor(call->method());
  stall(plan.stallSeconds);
  // Reached by GET calls and by a POST that ended below its limit. The connection is cut all the
  // same, before the dispatcher sees the call.
  if (plan.dropRequestAfter) {
    ConnectionDropper::drop(request);
    return;
  }
  call->chunkLimit = plan.chunkLimit;
  // A planned error takes the place of the dispatch, so the call has no effect. With
  // dropAnswerAfter alone the dispatch does take place, and the client merely fails to get the
  // whole answer.
  const RestAnswer answer = plan.errorCode ? RestAnswer::failure(*plan.errorCode, plan.errorMessage)
                                           : dispatcher_->dispatch(*call);
  sendAnswer(request, response, answer.toXml(), plan.dropAnswerAfter);
}

void DevServer::sendAnswer(const httplib::Request& request, httplib::Response& response,
                           const std::string& xml, std::optional<size_t> dropAfter) {
  if (!dropAfter) return response.set_content(xml, xmlType);
  // The library calls the provider after this function has returned, so the text is shared with
  // the lambda and not borrowed from xml. The request is held by reference and has to outlast the
  // sending.
  auto text = std::make_shared<std::string>(xml);
  // A limit beyond the end sends the whole text before the cut.
  const size_t limit = std::min(*dropAfter, text->size());
  response.set_content_provider(
      text->size(), xmlType, [text, limit, &request](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset < limit) sink.write(text->data() + offset, limit - offset);
        ConnectionDropper::drop(request);
        return false;
      });
}

void DevServer::stall(int seconds) {
  if (seconds <= 0) return;
  std::unique_lock lock(stopMutex_);
  // Waits on the condition and does not simply sleep, so that stop() ends a long stall at once.
  // The predicate also covers a stop that came before the wait, and wake-ups without cause.
  stopped_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_; });
}

}  // namespace devserver
