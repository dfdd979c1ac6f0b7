// Runs the real tavrin-devserver program on a free port with a fresh state
// folder and talks to it over HTTPS (or HTTP) with libcurl, as clients do.
#include "CallSignature.h"
#include "UrlEncoding.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Parameters = std::map<std::string, std::string>;

// Both keys must equal those in testSeed, or the calls the tests sign are refused.
const std::string apiKey = "test-api-key";
const std::string secretKey = "test-secret-key";
// Separates the parts of the multipart bodies built below. The upload test also puts its first
// eight characters into file content, to show that a partial boundary does not end a part.
const std::string boundary = "ZQENTERPRISE_MIME_200612081242";

// Each user stands for a case: "locked" and "viewer" are refused at login with different codes,
// and "other" shares profile 101 with "demo", so that a refusal to "other" comes from whose
// presentation it is and not from the profile. No user lists profile 102. The client version
// decides which recorders are offered an update.
const char* testSeed = R"({
  "apiKey": "test-api-key", "secretKey": "test-secret-key", "clientVersion": "2.0.0",
  "users": [
    {"username": "demo", "password": "demo", "email": "demo@example.invalid",
     "displayName": "Demo Presenter", "profiles": ["101"], "accessTokens": ["host-token"]},
    {"username": "locked", "password": "pw", "locked": true},
    {"username": "other", "password": "pw", "profiles": ["101"]},
    {"username": "viewer", "password": "pw", "mayRecord": false}
  ],
  "profiles": [
    {"id": "101", "title": "Lectures", "supportsImageUploads": "False", "supportsVideoUploads": "True"},
    {"id": "102", "title": "Other", "supportsImageUploads": "True", "supportsVideoUploads": "True"}
  ],
  "folders": {"name": "Root", "hash": "h0", "children": [{"name": "A", "hash": "h1"}]}
})";

// Transport and status are kept apart because a connection cut in mid-answer gives a transport
// error while body still holds the bytes that arrived. The status stays 0 when no answer came at
// all.
struct Reply {
  CURLcode transport = CURLE_OK;
  long status = 0;
  std::string body;
  std::string location;
};

// Finds the first opening tag of that name without attributes and returns the text up to the next
// closing tag. A missing element and an empty one both give an empty string, so tests that need
// the element compare with a value or check that it is not empty.
std::string element(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t start = xml.find(open);
  if (start == std::string::npos) return {};
  const size_t end = xml.find("</" + name + ">", start);
  return xml.substr(start + open.size(), end - start - open.size());
}

// The searched text is 11 characters long, so the code starts at + 11 and runs to the next quote.
// An empty result means the answer holds no error, which is how the tests express success.
std::string errorCode(const std::string& xml) {
  const size_t at = xml.find("<err code=\"");
  if (at == std::string::npos) return {};
  return xml.substr(at + 11, xml.find('"', at + 11) - at - 11);
}

// The write callback of libcurl, which may run several times for one body, so it appends.
// Returning anything but the number of bytes offered would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// The program, started on port 0; stopped with SIGTERM when the test ends.
class ServerProcess {
 public:
  // Writes the seed into the fresh folder and starts the program on it. The checks here are EXPECT
  // because the ASSERT macros return from the function, which a constructor does not allow; the
  // steps that must stop at a failure are in launch.
  explicit ServerProcess(std::vector<std::string> extraArguments = {}) {
    EXPECT_TRUE(dir_.isValid());
    QFile seed(dir_.filePath("seed.json"));
    EXPECT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(testSeed);
    // Closing flushes the seed to disk before the child process reads it.
    seed.close();
    std::vector<std::string> arguments = {DEVSERVER_PROGRAM, "--port", "0", "--state",
                                          statePath(), "--seed", dir_.filePath("seed.json").toStdString()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    launch(arguments);
  }

  // Runs before the members are destroyed, so the server has ended by the time dir_ removes the
  // folder it writes to. The test of pid_ matters: after stop() or a failed fork it is -1, and
  // kill(-1) would signal every process the user may signal.
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Sends SIGTERM and answers the exit status, or -1 when it does not end.
  int stop() {
    // The wait has no time limit. WEXITSTATUS means something only after a normal exit, so a
    // server killed by the signal itself gives -1, and a result of 0 proves that it handled
    // SIGTERM and left in order.
    kill(pid_, SIGTERM);
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    // The process is already collected and its number may be used again, so the destructor must
    // not signal it.
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& address() const { return address_; }
  std::string statePath() const { return dir_.filePath("state").toStdString(); }
  std::string certificate() const { return statePath() + "/cert.pem"; }

 private:
  void launch(const std::vector<std::string>& arguments) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      // execv wants an array of non-const pointers with a null at the end. The strings themselves
      // stay owned by arguments, which lives until the program is replaced.
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv failed. _exit leaves without running the exit handlers and
      // flushing the buffers that the child copied from the test program; the parent then sees the
      // pipe end and reports that no address came.
      _exit(127);
    }
    // The parent has to give up its copy of the write end, or fgets would wait forever for a
    // server that died before printing.
    close(out[1]);
    FILE* output = fdopen(out[0], "r");
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, output) != nullptr;
    // Also closes out[0], which the stream took over. Nobody reads what the server prints on
    // standard output after this line.
    std::fclose(output);
    ASSERT_TRUE(read) << "the server printed no address";
    const std::string text(line);
    const std::string prefix = "listening on ";
    // rfind with position 0 can match only at the start, so this is a test for a prefix; later
    // tests use the same form.
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    address_ = text.substr(prefix.size(), text.find('\n') - prefix.size());
  }

  QTemporaryDir dir_;
  // -1 means there is no process to stop.
  pid_t pid_ = -1;
  std::string address_;
};

// A client in the recorder's manner: common parameters, SHA-1 signature,
// query strings for GET and bare-line-feed multipart forms for POST.
class Client {
 public:
  // Keeps a reference, so the server must outlive the client.
  explicit Client(const ServerProcess& server) : server_(server) {}

  // The parameters without a signature; tests that need an unsigned or wrongly signed call start
  // from here.
  Parameters common(const std::string& method) const {
    return {{"method", method}, {"apiKey", apiKey}, {"clientId", "test-client"},
            {"clientVersion", "1.0.0"}, {"platform", "mac"}, {"osVersion", "12.0"},
            {"computerName", "test box"}};
  }

  // The signature comes last because it covers the other parameters: a change made afterwards
  // makes it invalid. insert keeps entries that exist, so extra can add parameters but cannot
  // replace a common one.
  Parameters signedParameters(const std::string& method, const Parameters& extra) const {
    Parameters parameters = common(method);
    parameters.insert(extra.begin(), extra.end());
    parameters[devserver::CallSignature::parameterName] =
        devserver::CallSignature::compute(secretKey, parameters);
    return parameters;
  }

  Reply get(const std::string& method, const Parameters& extra = {}) const {
    return getRaw(signedParameters(method, extra));
  }

  // Sends the parameters just as given, signed or not, which lets tests send broken calls. The
  // query starts as "?", so a size above 1 means that a pair is already there: a=1 and b=2 become
  // "?a=1&b=2".
  Reply getRaw(const Parameters& parameters) const {
    std::string query = "?";
    for (const auto& [name, value] : parameters) {
      query += (query.size() > 1 ? "&" : "") + name + "=" + devserver::urlEncode(value);
    }
    return request(server_.address() + query, nullptr, {});
  }

  // The signature covers only extra; the data parts follow unsigned, with a file name and a
  // content type. They end in CR LF while the other parts end in a bare line feed, so the server
  // has to cope with both in one body.
  Reply post(const std::string& method, const Parameters& extra = {},
             const Parameters& data = {}) const {
    std::string body;
    for (const auto& [name, value] : signedParameters(method, extra)) {
      body += "--" + boundary + "\nContent-Disposition: form-data; name=\"" + name + "\"\n\n" + value + "\n";
    }
    for (const auto& [name, bytes] : data) {
      body += "--" + boundary + "\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
              name + "\"\nContent-Type: application/octet-stream\n\n" + bytes + "\r\n";
    }
    body += "--" + boundary + "--\n";
    return request(server_.address(), &body, "multipart/form-data; boundary=" + boundary);
  }

  // Without a body this is a GET, with one, even an empty one, a POST. A new handle for each call
  // means a new connection, so a cut connection cannot disturb the next call. Redirects are not
  // followed but recorded in location.
  Reply request(const std::string& url, const std::string* body, const std::string& contentType,
                const std::vector<std::string>& headers = {}) const {
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_slist* headerList = nullptr;
    // curl_slist_append copies the text, so the temporary string may go. The list itself is used
    // during the transfer and is freed only afterwards.
    if (!contentType.empty()) headerList = curl_slist_append(headerList, ("Content-Type: " + contentType).c_str());
    for (const std::string& header : headers) headerList = curl_slist_append(headerList, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The server's own certificate serves as the authority to check it against, so HTTPS is
    // verified in the tests too. Plain HTTP does not use this setting.
    curl_easy_setopt(curl, CURLOPT_CAINFO, server_.certificate().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (body != nullptr) {
      // libcurl keeps only the pointer, so the body must live until the transfer ends. The
      // explicit size is needed because chunks may contain zero bytes, at which libcurl would
      // otherwise stop counting.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body->size()));
    }
    reply.transport = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    // The string belongs to the handle and must be copied before the cleanup.
    if (location != nullptr) reply.location = location;
    curl_slist_free_all(headerList);
    curl_easy_cleanup(curl);
    return reply;
  }

  // Changes the settings of the running server from a JSON object. The request carries no API key
  // or signature.
  Reply control(const std::string& json) const {
    return request(server_.address() + "/__control", &json, "application/json");
  }

  // Gives an empty string when the login is refused, so a test that depends on the code should
  // check it.
  std::string login(const std::string& user = "demo", const std::string& password = "demo") const {
    return element(post("Tavrin.Auth.Authenticate", {{"username", user}, {"password", password}}).body,
                   "authCode");
  }

 private:
  const ServerProcess& server_;
};

// Each test gets a new fixture and so a server process and state folder of its own; faults and
// settings changed through control do not reach the next test. The server is declared before the
// client, which refers to it.
class DevServerTest : public testing::Test {
 protected:
  ServerProcess server;
  Client client{server};
};

TEST_F(DevServerTest, AdmitsOnlyCallsWithTheApiKeyAndAValidSignature) {
  // Signed after the key was changed, so the key alone is wrong and 101 cannot be mistaken for a
  // bad signature. The next case does the reverse: it changes a parameter after signing and gets
  // 102.
  Parameters wrongKey = client.common("Tavrin.Info.Alive");
  wrongKey["apiKey"] = "someone-else";
  wrongKey["callSignature"] = devserver::CallSignature::compute(secretKey, wrongKey);
  Parameters badSignature = client.signedParameters("Tavrin.Info.Alive", {});
  badSignature["computerName"] = "changed after signing";
  Parameters unsigned_ = client.common("Tavrin.Info.Alive");
  Parameters unknown = client.signedParameters("Tavrin.Info.Nothing", {});
  const struct {
    const char* name;
    Parameters parameters;
    std::string code;
  } cases[] = {{"signed", client.signedParameters("Tavrin.Info.Alive", {}), ""},
               {"wrong API key", wrongKey, "101"},
               {"changed after signing", badSignature, "102"},
               {"no signature", unsigned_, "102"},
               {"unknown method", unknown, "103"}};
  for (const auto& c : cases) {
    const Reply reply = client.getRaw(c.parameters);
    // Refused calls also come with HTTP status 200; the reason is only in the body.
    EXPECT_EQ(reply.status, 200) << c.name;
    EXPECT_EQ(errorCode(reply.body), c.code) << c.name << ": " << reply.body;
  }
  // Every answer starts so that bytes 30 to 35 name utf-16, which clients patch.
  const std::string body = client.get("Tavrin.Info.Alive").body;
  EXPECT_EQ(body.substr(30, 6), "utf-16");
  EXPECT_EQ(element(body, "aliveResponse"), "alive");
}

TEST_F(DevServerTest, AHostBearerTokenReplacesTheSignature) {
  // The body is built by hand because post() would add a signature, and here the Authorization
  // header has to stand in for it. The second request sends the same body, with its valid
  // oAuthToken, under a wrong header and gets 102, so the header is what admits the call.
  Parameters parameters = client.common("Tavrin.Auth.GetAuthCodeForOAuthToken");
  parameters["oAuthToken"] = "host-token";
  std::string body;
  for (const auto& [name, value] : parameters) {
    body += "--" + boundary + "\nContent-Disposition: form-data; name=\"" + name + "\"\n\n" + value + "\n";
  }
  body += "--" + boundary + "--\n";
  const std::string type = "multipart/form-data; boundary=" + boundary;
  const Reply good = client.request(server.address(), &body, type, {"Authorization: Bearer host-token"});
  EXPECT_EQ(element(good.body, "username"), "demo") << good.body;
  const Reply bad = client.request(server.address(), &body, type, {"Authorization: Bearer guessed"});
  EXPECT_EQ(errorCode(bad.body), "102");
}

TEST_F(DevServerTest, LoginsAnswerCodesOrTheReasonForRefusal) {
  // "DEMO" shows that case does not matter in user names. A wrong password and an unknown user get
  // the same code, 105. The last entry is no user of the seed: a name with an e-mail address and
  // no password is let in as a guest.
  const struct {
    Parameters parameters;
    std::string code;
  } cases[] = {{{{"username", "demo"}, {"password", "demo"}}, ""},
               {{{"username", "DEMO"}, {"password", "demo"}}, ""},
               {{{"username", "demo"}, {"password", "wrong"}}, "105"},
               {{{"username", "nobody"}, {"password", "demo"}}, "105"},
               {{{"username", "locked"}, {"password", "pw"}}, "13"},
               {{{"username", "viewer"}, {"password", "pw"}}, "12"},
               {{{"username", "A Guest"}, {"email", "guest@example.invalid"}}, ""}};
  for (const auto& c : cases) {
    const Reply reply = client.post("Tavrin.Auth.Authenticate", c.parameters);
    EXPECT_EQ(errorCode(reply.body), c.code) << c.parameters.at("username");
    // An answer has a login code exactly when no error is expected, so a refusal must not carry
    // one as well.
    EXPECT_EQ(element(reply.body, "authCode").empty(), !c.code.empty()) << reply.body;
  }
  const std::string code = client.login();
  EXPECT_EQ(element(client.post("Tavrin.Auth.IsValidAuthCode", {{"authCode", code}}).body, "isValidAuthCode"), "true");
  EXPECT_EQ(element(client.post("Tavrin.Auth.IsValidAuthCode", {{"authCode", "x"}}).body, "isValidAuthCode"), "false");
  const Reply token = client.post("Tavrin.Auth.GetAuthCodeForOAuthToken", {{"oAuthToken", "host-token"}});
  EXPECT_EQ(element(token.body, "userDisplayName"), "Demo Presenter");
}

TEST_F(DevServerTest, ProfilesAndFolderTreeOfAUser) {
  const Reply reply = client.get("Tavrin.Profile.GetUserProfilesRecordSettings", {{"authCode", client.login()}});
  // Compares a run of the raw text, so the order of the elements, the spelling "False" and the
  // empty description are fixed too.
  EXPECT_NE(reply.body.find("<profile><id>101</id><title>Lectures</title><description/>"
                            "<supportsImageUploads>False</supportsImageUploads>"),
            std::string::npos) << reply.body;
  EXPECT_EQ(reply.body.find("<id>102</id>"), std::string::npos) << "demo may use profile 101 only";
  // The children of a folder sit inside a further folder element of their own, so "A" is two
  // levels below "Root".
  EXPECT_NE(reply.body.find("<folderTree><folder><name>Root</name><hash>h0</hash>"
                            "<folder><folder><name>A</name><hash>h1</hash></folder></folder>"),
            std::string::npos) << reply.body;
  EXPECT_EQ(errorCode(client.get("Tavrin.Profile.GetUserProfilesRecordSettings", {{"authCode", "nope"}}).body), "106");
}

TEST_F(DevServerTest, UploadsResumeAtTheSizeTheServerHolds) {
  const std::string code = client.login();
  // Profile 102 exists in the seed but is not in demo's list, hence the error.
  EXPECT_EQ(errorCode(client.post("Tavrin.Presentation.Create",
                                  {{"authCode", code}, {"profileId", "102"}, {"numFiles", "1"}}).body), "2");
  // The diagnostics literal is split because "\xfed" would be read as one hexadecimal escape, and
  // its length of 4 keeps the zero byte at the end.
  const Reply created = client.post(
      "Tavrin.Presentation.Create",
      {{"authCode", code}, {"profileId", "101"}, {"folderHash", "h1"}, {"transcriptionOption", "0"},
       {"numFiles", "1"}, {"platform", "mac"}, {"presentationTitle", "Lecture <1>"}},
      {{"diagnostics", std::string("\xff\xfe" "d\0", 4)}});
  const std::string presentation = element(created.body, "presentationId");
  ASSERT_FALSE(presentation.empty()) << created.body;
  EXPECT_EQ(element(created.body, "presentationUrl"), server.address() + "/presentations/" + presentation);
  EXPECT_EQ(element(created.body, "isHalvornCloud"), "false");

  // Content meant to confuse a multipart parser: a line break, two dashes and the start of the
  // boundary, then a zero byte. It has 13 + 10 + 7 = 30 bytes, and the first chunk ends right
  // after the line break, so the second one begins with the dashes.
  const std::string content = "first chunk\r\n--" + boundary.substr(0, 8) + std::string("\0second", 7);
  const Reply file = client.get("Tavrin.File.Create",
                                {{"authCode", code}, {"presentationId", presentation}, {"fileName", "screen.mp4"},
                                 {"fileSize", std::to_string(content.size())}, {"fileType", "0"},
                                 {"fileSequence", "1"}, {"fileWidth", "1920"}, {"fileHeight", "1080"},
                                 {"fileDuration", "60"}});
  const std::string fileId = element(file.body, "fileId");
  ASSERT_FALSE(fileId.empty()) << file.body;
  const auto append = [&](size_t offset, const std::string& bytes) {
    return client.post("Tavrin.File.AppendData",
                       {{"authCode", code}, {"fileId", fileId}, {"offset", std::to_string(offset)}},
                       {{"fileData", bytes}}).body;
  };
  // Asks what the uploader should do with its local copy: keep it while bytes are missing, delete
  // it once the upload is complete.
  const auto action = [&] {
    return element(client.get("Tavrin.Presentation.GetUploaderActionForPresentation",
                              {{"authCode", code}, {"presentationId", presentation}}).body, "uploaderAction");
  };
  const std::string first = append(0, content.substr(0, 13));
  EXPECT_EQ(element(first, "bytesReceived"), "13");
  EXPECT_EQ(element(first, "fileComplete"), "false");
  EXPECT_EQ(action(), "HoldOnToIt");
  // The server holds 13 bytes, so offset 5 is refused with 119. The next call has the right offset
  // but would reach 13 + 17 + 5 = 35 of the 30 announced bytes and gets 121. The size is still 13
  // afterwards, so neither refusal stored anything.
  EXPECT_EQ(errorCode(append(5, content.substr(13))), "119") << "offset behind the size held";
  EXPECT_EQ(errorCode(append(13, content.substr(13) + "extra")), "121");
  EXPECT_EQ(element(client.get("Tavrin.File.GetCurrentFileSize", {{"authCode", code}, {"fileId", fileId}}).body,
                    "fileCurrentSize"), "13");
  const std::string last = append(13, content.substr(13));
  // bytesReceived counts the bytes of this call, 17, and not the total of 30.
  EXPECT_EQ(element(last, "bytesReceived"), std::to_string(content.size() - 13));
  EXPECT_EQ(element(last, "fileComplete"), "true");
  EXPECT_EQ(action(), "DeleteIt");

  // Reads the file from the state folder, past the server's answers, to compare it byte by byte
  // with what was sent.
  QFile stored(QString::fromStdString(server.statePath() + "/files/" + fileId));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll().toStdString(), content);
  EXPECT_EQ(element(client.get("Tavrin.Presentation.DoesPresentationExist",
                               {{"authCode", code}, {"presentationId", presentation}}).body, "presentationId"),
            presentation);
  EXPECT_EQ(element(client.get("Tavrin.Presentation.IsComplete",
                               {{"authCode", code}, {"presentationId", presentation}}).body, "presentationComplete"),
            "true");
  EXPECT_EQ(errorCode(append(content.size(), "x")), "121") << "nothing beyond the announced size";
  EXPECT_NE(client.request(server.address() + "/presentations/" + presentation, nullptr, {}).body.find(
                "<h1>Lecture &lt;1&gt;</h1>"),
            std::string::npos) << "the page shows the title the client sent";

  // This user may use profile 101 as well, so the 106 errors below come from the presentation
  // belonging to demo. Cancel is among the refused calls, and the presentation has to survive it
  // for the owner's own cancel at the end.
  const std::string stranger = client.login("other", "pw");
  ASSERT_FALSE(stranger.empty());
  const Parameters foreignPresentation = {{"authCode", stranger}, {"presentationId", presentation}};
  for (const char* method : {"Tavrin.Presentation.DoesPresentationExist", "Tavrin.Presentation.IsComplete",
                             "Tavrin.Presentation.GetUploaderActionForPresentation", "Tavrin.Presentation.Cancel"}) {
    EXPECT_EQ(errorCode(client.get(method, foreignPresentation).body), "106") << method;
  }
  EXPECT_EQ(errorCode(client.get("Tavrin.File.GetCurrentFileSize", {{"authCode", stranger}, {"fileId", fileId}}).body), "106");
  EXPECT_EQ(errorCode(client.post("Tavrin.File.AppendData", {{"authCode", stranger}, {"fileId", fileId}, {"offset", "0"}},
                                  {{"fileData", "x"}}).body), "106");
  EXPECT_EQ(errorCode(client.get("Tavrin.File.Create",
                                 {{"authCode", stranger}, {"presentationId", presentation}, {"fileName", "x.mp4"},
                                  {"fileSize", "1"}, {"fileType", "0"}, {"fileSequence", "2"}, {"fileWidth", "1"},
                                  {"fileHeight", "1"}, {"fileDuration", "1"}}).body), "106");
  client.get("Tavrin.Presentation.Cancel", {{"authCode", code}, {"presentationId", presentation}});
  // The same append got 121 before the cancel, so the cancelled state takes precedence over the
  // size check.
  EXPECT_EQ(errorCode(append(content.size(), "x")), "148") << "appends to a cancelled presentation stop the job";
}

TEST_F(DevServerTest, TakesTheLargestChunkWholeAndNothingOfACutRequest) {
  const std::string code = client.login();
  const std::string presentation = element(client.post("Tavrin.Presentation.Create",
      {{"authCode", code}, {"profileId", "-1"}, {"numFiles", "1"}}).body, "presentationId");
  // One chunk holds the whole file, so a single successful append must complete it.
  const std::string chunk(4000000, '\x5a');
  const std::string fileId = element(client.get("Tavrin.File.Create",
      {{"authCode", code}, {"presentationId", presentation}, {"fileName", "camera.mp4"},
       {"fileSize", std::to_string(chunk.size())}, {"fileType", "13"}, {"fileSequence", "1"},
       {"fileWidth", "1024"}, {"fileHeight", "576"}, {"fileDuration", "5"}}).body, "fileId");
  const auto append = [&] {
    return client.post("Tavrin.File.AppendData",
                       {{"authCode", code}, {"fileId", fileId}, {"offset", "0"}}, {{"fileData", chunk}});
  };
  // The rule cuts the connection after 100000 bytes of the first append only. The size is then 0,
  // so the part that arrived was not kept, and the same append at offset 0 succeeds the second
  // time because the rule has already fired.
  client.control(R"({"faults": [{"kind": "drop-request", "method": "Tavrin.File.AppendData",
                                 "bytes": 100000, "nth": 1}]})");
  EXPECT_NE(append().transport, CURLE_OK);
  EXPECT_EQ(element(client.get("Tavrin.File.GetCurrentFileSize", {{"authCode", code}, {"fileId", fileId}}).body,
                    "fileCurrentSize"), "0");
  const Reply reply = append();
  EXPECT_EQ(element(reply.body, "bytesReceived"), "4000000") << reply.body;
  EXPECT_EQ(element(reply.body, "fileComplete"), "true");
}

TEST_F(DevServerTest, FaultSwitchesFailChosenCalls) {
  // nth counts matching calls and picks a single one: the first passes, the second fails with 120,
  // the third passes again.
  ASSERT_EQ(client.control(R"({"faults": [{"kind": "error", "method": "Tavrin.Info.Alive",
                                          "code": 120, "nth": 2}]})").status, 200);
  EXPECT_EQ(errorCode(client.get("Tavrin.Info.Alive").body), "");
  EXPECT_EQ(errorCode(client.get("Tavrin.Info.Alive").body), "120");
  EXPECT_EQ(errorCode(client.get("Tavrin.Info.Alive").body), "");

  // clearFaults removes the earlier rules before the new ones are added; without it old and new
  // would act together. This rule has no nth, so it would go on cutting answers until the next
  // clearing.
  ASSERT_EQ(client.control(R"({"clearFaults": true, "faults": [{"kind": "drop-answer", "bytes": 20}]})").status, 200);
  const Reply cut = client.get("Tavrin.Info.Version");
  EXPECT_NE(cut.transport, CURLE_OK);
  EXPECT_EQ(cut.body.size(), 20u);

  ASSERT_EQ(client.control(R"({"clearFaults": true, "faults": [{"kind": "drop-request", "nth": 1}]})").status, 200);
  // The connection closes before a single byte of the answer, which libcurl reports differently
  // from an answer cut halfway.
  EXPECT_EQ(client.get("Tavrin.Info.Version").transport, CURLE_GOT_NOTHING);
  EXPECT_EQ(client.get("Tavrin.Info.Version").transport, CURLE_OK) << "nth=1 fires once";

  // From here even a correctly signed call gets 102.
  ASSERT_EQ(client.control(R"({"refuseSignatures": true})").status, 200);
  EXPECT_EQ(errorCode(client.get("Tavrin.Info.Version").body), "102");
  // Bad control requests are refused with HTTP status 400, unlike client calls, whose errors come
  // with 200.
  EXPECT_EQ(client.control(R"({"faults": [{"kind": "explode"}]})").status, 400);
  EXPECT_EQ(client.control("not json").status, 400);
}

TEST_F(DevServerTest, ACutChunkIsAnsweredWithTheBytesTaken) {
  // A second server beside the fixture's own, because this rule is to come from the command line.
  // Of the 10 bytes sent it takes 3 and says so, and the stored size agrees, so a client can go on
  // from offset 3.
  ServerProcess cutting({"--fault", "cut-chunk,method=Tavrin.File.AppendData,bytes=3"});
  Client cuttingClient(cutting);
  const std::string code = cuttingClient.login();
  const std::string presentation = element(cuttingClient.post("Tavrin.Presentation.Create",
      {{"authCode", code}, {"profileId", "-1"}, {"numFiles", "1"}}).body, "presentationId");
  const std::string fileId = element(cuttingClient.get("Tavrin.File.Create",
      {{"authCode", code}, {"presentationId", presentation}, {"fileName", "f"}, {"fileSize", "10"},
       {"fileType", "0"}, {"fileSequence", "1"}, {"fileWidth", "0"}, {"fileHeight", "0"},
       {"fileDuration", "0"}}).body, "fileId");
  const Reply reply = cuttingClient.post("Tavrin.File.AppendData",
      {{"authCode", code}, {"fileId", fileId}, {"offset", "0"}}, {{"fileData", "0123456789"}});
  EXPECT_EQ(element(reply.body, "bytesReceived"), "3") << reply.body;
  EXPECT_EQ(element(cuttingClient.get("Tavrin.File.GetCurrentFileSize",
      {{"authCode", code}, {"fileId", fileId}}).body, "fileCurrentSize"), "3");
}

TEST_F(DevServerTest, BrowserLoginCallsBackTheClientsLoopbackPort) {
  const std::string page = server.address() + "/login?apiKey=" + apiKey + "&port=5050";
  const Reply form = client.request(page, nullptr, {});
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("<form"), std::string::npos);
  // A wrong key and a port above 65535 are refused with different statuses, before any form is
  // shown.
  EXPECT_EQ(client.request(server.address() + "/login?apiKey=wrong&port=5050", nullptr, {}).status, 403);
  EXPECT_EQ(client.request(server.address() + "/login?apiKey=" + apiKey + "&port=99999", nullptr, {}).status, 400);

  // Returns the address the server redirects to. As request() does not follow it, nothing has to
  // listen on port 5050.
  const auto submit = [&](const std::string& fields) {
    const std::string body = "apiKey=" + apiKey + "&port=5050&" + fields;
    return client.request(server.address() + "/login", &body, "application/x-www-form-urlencoded").location;
  };
  const std::string success = submit("username=demo&password=demo");
  // Only the start is compared, since the login code at the end is not known beforehand. It is the
  // last parameter, so the text 9 characters after the start of "authcode=" is the whole code,
  // which must then pass as a normal one.
  EXPECT_EQ(success.rfind("http://127.0.0.1:5050/?success=true&username=demo&email=demo%40example.invalid"
                          "&displayname=Demo%20Presenter&authcode=", 0), 0u) << success;
  const std::string code = success.substr(success.find("authcode=") + 9);
  EXPECT_EQ(element(client.post("Tavrin.Auth.IsValidAuthCode", {{"authCode", code}}).body, "isValidAuthCode"), "true");
  EXPECT_EQ(submit("username=demo&password=nope"),
            "http://127.0.0.1:5050/?success=false&error=Invalid%20username%20or%20password.");

  EXPECT_EQ(element(client.get("Tavrin.Info.GetLoginType").body, "useHalvornLogin"), "false");
  // The same query answers differently after this switch, without a restart.
  client.control(R"({"loginType": "browser"})");
  const std::string type = client.get("Tavrin.Info.GetLoginType").body;
  EXPECT_EQ(element(type, "useHalvornLogin"), "true");
  EXPECT_EQ(element(type, "HalvornLoginUrl"), server.address() + "/login");
  EXPECT_EQ(client.request(element(type, "HalvornLoginLandingPage"), nullptr, {}).status, 200);
}

TEST_F(DevServerTest, EndpointsUpdatesAndEvents) {
  EXPECT_EQ(element(client.get("Tavrin.Endpoint.GetEndpoint").body, "endpoint"), server.address());
  // An endpoint is given either as a plain string or as an object, whose redirectTo becomes an
  // attribute in the list.
  client.control(R"({"endpoints": ["a.example:1", {"endpoint": "https://b.example", "redirectTo": "https://c.example/x"}]})");
  EXPECT_NE(client.get("Tavrin.Endpoint.GetAllEndpoints").body.find(
                "<endpointList><endpoint>a.example:1</endpoint>"
                "<endpoint redirectTo=\"https://c.example/x\">https://b.example</endpoint></endpointList>"),
            std::string::npos);

  EXPECT_EQ(element(client.get("Tavrin.Info.ClientVersion").body, "clientVersion"), "2.0.0");
  const std::string older = client.get("Tavrin.Info.GetUpdateActionForClient",
                                       {{"recorderVersion", "1.9.7"}, {"isPortable", "false"}}).body;
  EXPECT_EQ(element(older, "updateAction"), "RecommendedUpdate");
  EXPECT_EQ(element(client.get("Tavrin.Info.GetUpdateActionForClient", {{"recorderVersion", "2.0.0.12"}}).body,
                    "updateAction"), "NoUpdate");

  EXPECT_EQ(element(client.post("Tavrin.Info.UsageData", {}, {{"usageData", "\xff\xfex\0"}}).body, "success"), "true");
  const std::string event = R"({"category": "Recording", "event": "Pause count", "number": 2})";
  EXPECT_EQ(client.request(server.address() + "/analytics", &event, "application/json").status, 200);
  const std::string notJson = "{";
  EXPECT_EQ(client.request(server.address() + "/analytics", &notJson, "application/json").status, 400);
  const std::string report = "signal 11\nbacktrace ...";
  EXPECT_EQ(client.request(server.address() + "/crash-reports", &report, "text/plain").status, 200);
  // Exactly one file in each folder also shows that the analytics event refused above as invalid
  // JSON left nothing behind.
  for (const char* folder : {"analytics", "crash-reports", "usage-data"}) {
    EXPECT_EQ(QDir(QString::fromStdString(server.statePath()) + "/" + folder).entryList(QDir::Files).size(), 1)
        << folder;
  }
}

// Checks a SHA-256 signature with the public key in a PEM file. A missing file, an unreadable key
// and a mismatch all give false. The key is tested before its first use, and both free functions
// accept null, so one path cleans up after each outcome.
bool signatureVerifies(const std::string& publicKeyPath, const QByteArray& content,
                       const QByteArray& signature) {
  FILE* file = std::fopen(publicKeyPath.c_str(), "r");
  if (file == nullptr) return false;
  EVP_PKEY* key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // The verify calls return 1 for success and 0 or a negative number otherwise, so they are
  // compared with 1 and not taken as true or false.
  const bool verified =
      key != nullptr && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                       size_t(signature.size()), reinterpret_cast<const unsigned char*>(content.constData()),
                       size_t(content.size())) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return verified;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Downloads the update the server offers to a recorder 1.0.0 and unzips it
// into folder; answers the package and its signature.
std::pair<QByteArray, QByteArray> unpackedUpdate(Client& client, const QTemporaryDir& folder) {
  // 1.0.0 is older than the seed's 2.0.0, so an update is offered. The download itself is a plain
  // GET without parameters or a signature.
  const std::string url = element(client.get("Tavrin.Info.GetUpdateActionForClient",
                                             {{"recorderVersion", "1.0.0"}}).body, "clientDownloadUrl");
  const Reply download = client.request(url, nullptr, {});
  EXPECT_EQ(download.status, 200);
  QFile archive(folder.filePath("HalvornRecorder.zip"));
  EXPECT_TRUE(archive.open(QIODevice::WriteOnly));
  archive.write(download.body.data(), qint64(download.body.size()));
  // Flushes the archive, which another process reads next.
  archive.close();
  const std::string unzip = "unzip -q " + archive.fileName().toStdString() + " -d " + folder.path().toStdString();
  EXPECT_EQ(std::system(unzip.c_str()), 0);
  return {contentOf(folder.filePath("HalvornRecorder/HalvornTavrinInstaller.deb")),
          contentOf(folder.filePath("HalvornRecorder/HalvornTavrinInstaller.deb.sig"))};
}

// Empty when the program ends with a status other than 0. Trimming removes the line break at the
// end, so the result can be compared with a literal.
std::string commandOutput(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(10000);
  return process.exitCode() == 0 ? process.readAllStandardOutput().trimmed().toStdString() : std::string();
}

TEST_F(DevServerTest, TheUpdateIsASignedDebianPackageOfTheOfferedVersion) {
  QTemporaryDir unpacked;
  // unpacked has to live to the end of the test, because dpkg-deb reads the package from that
  // folder.
  const auto [package, signature] = unpackedUpdate(client, unpacked);
  EXPECT_TRUE(package.startsWith(QByteArray("!<arch>\ndebian-binary   ")));
  const QString path = unpacked.filePath("HalvornRecorder/HalvornTavrinInstaller.deb");
  EXPECT_EQ(commandOutput("dpkg-deb", {"--field", path, "Package", "Version"}),
            "Package: halvorn-tavrin-devserver-update\nVersion: 2.0.0");
  EXPECT_NE(commandOutput("dpkg-deb", {"--contents", path}).find("./usr/share/doc/halvorn-tavrin-devserver-update/README"),
            std::string::npos);
  const std::string publicKey = server.statePath() + "/update-signing-public.pem";
  EXPECT_TRUE(signatureVerifies(publicKey, package, signature));
  // Shows that the check above can fail: with a few bytes added to the package, the same signature
  // no longer holds.
  EXPECT_FALSE(signatureVerifies(publicKey, package + "tampered", signature));
}

TEST(DevServerUpdatePackage, OffersTheDebianPackageTheCommandLineNames) {
  QTemporaryDir folder;
  // Not a real package, only bytes behind the usual first line. It must come back unchanged and
  // signed, which shows that the server passes the named file on as it is.
  const QByteArray given("!<arch>\nany package bytes\n");
  QFile file(folder.filePath("given.deb"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(given);
  file.close();
  ServerProcess server({"--update-package", file.fileName().toStdString()});
  Client client(server);
  QTemporaryDir unpacked;
  const auto [package, signature] = unpackedUpdate(client, unpacked);
  EXPECT_EQ(package, given);
  EXPECT_TRUE(signatureVerifies(server.statePath() + "/update-signing-public.pem", package, signature));
}

TEST(DevServerProcessTest, PlainHttpInstancesRunSideBySideAndStopOnSigterm) {
  // These servers need arguments of their own, so the test does without the fixture. Each picks a
  // free port and has its own state folder, so they do not get in each other's way.
  ServerProcess first({"--http", "--fault", "drop-answer,method=Tavrin.Info.Version,bytes=5"});
  ServerProcess second({"--http"});
  ASSERT_EQ(first.address().rfind("http://127.0.0.1:", 0), 0u) << first.address();
  EXPECT_NE(first.address(), second.address());
  EXPECT_EQ(element(Client(first).get("Tavrin.Info.Alive").body, "aliveResponse"), "alive");
  EXPECT_EQ(element(Client(second).get("Tavrin.Info.Alive").body, "aliveResponse"), "alive");
  // With bytes=5 the client gets the first five characters of the XML declaration and then a
  // transport error.
  const Reply cut = Client(first).get("Tavrin.Info.Version");
  EXPECT_NE(cut.transport, CURLE_OK) << "plain connections are cut too";
  EXPECT_EQ(cut.body, "<?xml");
  // 0 stands for an orderly end on SIGTERM. The second server still answers afterwards, so
  // stopping one leaves the other alone.
  EXPECT_EQ(first.stop(), 0);
  EXPECT_EQ(element(Client(second).get("Tavrin.Info.Alive").body, "aliveResponse"), "alive");
}

}  // namespace

TEST(DevServerCommandLine, HelpGoesToStandardOutputAndAnUnknownOptionToStandardError) {
  // The unknown option fails in the parser and "--port x" in the check of the number, which comes
  // before the one for the required options; both end with 2. QProcess puts the program's name in
  // front of these arguments itself.
  const struct {
    QStringList arguments;
    int status;
    bool onStandardOutput;
  } cases[] = {{{"--help"}, 0, true}, {{"--frobnicate"}, 2, false}, {{"--port", "x"}, 2, false}};
  for (const auto& c : cases) {
    QProcess program;
    program.start(DEVSERVER_PROGRAM, c.arguments);
    ASSERT_TRUE(program.waitForFinished(10000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitCode(), c.status) << qPrintable(c.arguments.join(' '));
    EXPECT_TRUE((c.onStandardOutput ? out : err).contains("Usage: tavrin-devserver [options]")) << qPrintable(out + err);
    // The other stream has to stay empty, so that help can be piped and errors do not mix with
    // output.
    EXPECT_TRUE((c.onStandardOutput ? err : out).isEmpty()) << qPrintable(c.arguments.join(' '));
  }
}
