/*
 * Drives the controller proxy end to end against a running development server and checks what it
 * returns, which error codes it keeps and which files it leaves behind. Before each test the
 * fixture redirects the home and data folders to a temporary directory, resets the shared server
 * and writes a fresh configuration. makeProxy reads that configuration when it is called, so a
 * test that changes keys or certificates has to write them first and make the proxy afterwards.
 * Tests steer the server with JSON control messages that inject faults, announce endpoints or
 * switch the login type, and these stay in force until another message changes them.
 */
#include "ControllerFiles.h"
#include "DevServerProcess.h"
#include "FilePaths.h"
#include "InstallationSettings.h"
#include "PropertyList.h"
#include "QVXRESTErrorCodes.h"
#include "UploaderConfiguration.h"
#include "ZQEnterpriseControllerEngineProxy.h"
#include "ZQEnterpriseControllerProxy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Nothing is expected to listen on port 1 of the loopback address, so connecting fails at once
// instead of running into a time-out.
const QString kRefusedAddress = QStringLiteral("127.0.0.1:1");

// Every test gets its own system folders below a scratch root, and one
// development server serves the whole suite.
class ZQEnterpriseControllerProxyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new DevServerProcess(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a server that is down or was not reset.
        ASSERT_TRUE(s_server->isRunning());
        // These variables have to be set before the first path is asked for. They keep
        // configuration, secrets and logs of a test inside its own directory, which goes away with
        // the fixture.
        for (const char* name : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            qputenv(name, m_root.path().toUtf8());
        // A proxy set on the machine running the tests would otherwise get the loopback requests,
        // and the connection faults tested here would look different.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        // The server outlives the single test, so faults, endpoint lists and the browser login set
        // by an earlier test would leak into this one without the reset.
        ASSERT_TRUE(s_server->control(R"({"clearFaults": true, "refuseSignatures": false, "endpoints": [],
                                          "clearUploaderActions": true, "loginType": "password"})"));
        writeConfiguration({});
    }

    // The certificate authority is an installed value; an override of it goes to the installation file.
    void writeConfiguration(QVariantMap overrides, const QString& secretKey = DevServerProcess::kSecretKey)
    {
        // The key is taken out of the overrides, not just read, so that it does not also land in
        // the uploader configuration below. Presence decides, not content: an override with an
        // empty value still replaces the server's certificate.
        const QString authority = overrides.contains(QStringLiteral("SslCertificateAuthorityFile"))
                                      ? overrides.take(QStringLiteral("SslCertificateAuthorityFile")).toString()
                                      : s_server->certificatePath();
        QVariantMap values{{QStringLiteral("defaultServer"), s_server->address()},
                           {QStringLiteral("apiKey"), QString::fromLatin1(DevServerProcess::kApiKey)},
                           {QStringLiteral("UploaderVersion"), QStringLiteral("1.0.0")}};
        // Inserting replaces an entry of the same name, so an override wins over the default: an
        // apiKey of wrong-key takes the place of the valid one, while the address and version
        // stay.
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            values.insert(it.key(), it.value());
        QDir().mkpath(FilePaths::controllerDirectory());
        // A fatal assertion here leaves only this function. Called from SetUp it still stops the
        // test, but a test body that calls it directly carries on after the failure.
        ASSERT_TRUE(PropertyList::write(UploaderConfiguration::configurationPath(), values));
        QDir().mkpath(QFileInfo(UploaderConfiguration::secretsPath()).absolutePath());
        ASSERT_TRUE(PropertyList::write(UploaderConfiguration::secretsPath(),
                                        QVariantMap{{QStringLiteral("RESTSecretKey"), secretKey}}));
        ASSERT_TRUE(PropertyList::write(InstallationSettings::path(),
                                        QVariantMap{{QStringLiteral("SslCertificateAuthorityFile"), authority}}));
    }

    std::unique_ptr<ZQEnterpriseControllerProxy> makeProxy()
    {
        const auto configuration = UploaderConfiguration::read();
        EXPECT_TRUE(configuration);
        auto proxy = std::make_unique<ZQEnterpriseControllerProxy>(*configuration);
        proxy->setURL(configuration->defaultServer().value_or(QString()));
        // With a single attempt a transport failure shows up at once, without the growing pauses
        // between attempts. The short delay unit does the same for repeated chunks.
        proxy->setMaxNumberOfAttempts(1);
        proxy->setChunkRetryDelayUnit(std::chrono::milliseconds(1));
        return proxy;
    }

    // Returns the code the proxy stored during the login, not one picked from the results. The
    // checks are not fatal, so after a failed login the caller goes on with an empty code.
    QString logIn(ZQEnterpriseControllerProxy& proxy)
    {
        std::optional<TavrinError> error;
        const auto results = proxy.authenticateUser(QStringLiteral("demo"), QStringLiteral("demo"), &error);
        EXPECT_TRUE(results);
        EXPECT_FALSE(error);
        return proxy.authCode().value_or(QString());
    }

    static DevServerProcess* s_server;
    QTemporaryDir m_root;
};

DevServerProcess* ZQEnterpriseControllerProxyTest::s_server = nullptr;

TEST_F(ZQEnterpriseControllerProxyTest, AuthenticationCallsStoreOrClearTheCode)
{
    // One proxy runs through all the logins, and each refused login follows a successful one. Only
    // in that order does an empty authCode show that the failure removed a code that was there
    // before.
    auto proxy = makeProxy();
    std::optional<TavrinError> error;
    const auto results = proxy->authenticateUser(QStringLiteral("demo"), QStringLiteral("demo"), &error);
    ASSERT_TRUE(results);
    EXPECT_FALSE(error);
    EXPECT_EQ(results->value(QStringLiteral("userDisplayName")).toString(), QStringLiteral("Demo Presenter"));
    EXPECT_EQ(results->value(QStringLiteral("email")).toString(), QStringLiteral("demo@example.invalid"));
    const QString code = proxy->authCode().value_or(QString());
    ASSERT_FALSE(code.isEmpty());
    EXPECT_TRUE(proxy->isValidAuthCode(code));
    // The server answers this question, so the unknown code is reported as invalid. Without an
    // answer the same method returns true, as the test of dropped connections shows.
    EXPECT_FALSE(proxy->isValidAuthCode(QStringLiteral("not-a-code")));

    EXPECT_FALSE(proxy->authenticateUser(QStringLiteral("demo"), QStringLiteral("wrong"), &error));
    EXPECT_FALSE(proxy->authCode()) << "a failed login leaves no code behind";
    // The optional was empty after the successful login, so a value here can only come from the
    // refused one.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 105);
    EXPECT_FALSE(error->localizedDescription().isEmpty());

    EXPECT_TRUE(proxy->authenticateUserWithAccessToken(QStringLiteral("demo-host-token"), &error));
    EXPECT_TRUE(proxy->authCode());
    EXPECT_FALSE(proxy->authenticateUserWithAccessToken(QStringLiteral("bad-token"), &error));
    EXPECT_FALSE(proxy->authCode());

    // The guest login returns the code itself as well as storing it, and both have to be the same,
    // since later calls rely on the stored one.
    const auto guestCode = proxy->anonymouslyAuthenticateUser(QStringLiteral("Guest"), QStringLiteral("g@example.invalid"));
    ASSERT_TRUE(guestCode);
    EXPECT_EQ(proxy->authCode(), guestCode);
}

TEST_F(ZQEnterpriseControllerProxyTest, PresentationAndFileCallsCarryAnUploadThrough)
{
    auto proxy = makeProxy();
    const QString code = logIn(*proxy);
    // The method entry collides on purpose with the request parameter that names the remote call.
    // If it won, the request would ask for Tavrin.Info.Alive and no presentation would be created.
    const QVariantMap metadata{{QStringLiteral("title"), QStringLiteral("Lecture 1")},
                               {QStringLiteral("presentationStartTime"), QStringLiteral("2026-12-17 04:00:00")},
                               {QStringLiteral("method"), QStringLiteral("Tavrin.Info.Alive")}};
    const auto presentation = proxy->createPresentation(QStringLiteral("101"), QStringLiteral("f1d2e3f4"),
                                                        QStringLiteral("0"), metadata, 1, QStringLiteral("diag"));
    ASSERT_TRUE(presentation) << "a metadata entry named like a parameter must not replace it";

    // Creating a presentation also writes the server's answer to a property list. The file is read
    // back from disk to show that it belongs to the presentation just made.
    const auto response = PropertyList::readDictionary(ControllerFiles::serverResponsePath());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->value(QStringLiteral("presentationId")).toString(), *presentation);
    EXPECT_EQ(response->value(QStringLiteral("presentationStartTime")).toString(), QStringLiteral("2026-12-17 04:00:00"));
    EXPECT_TRUE(response->value(QStringLiteral("presentationUrl")).toString().endsWith(*presentation));
    // Masking with ReadGroup leaves just that bit, so the check holds whatever the other
    // permissions are.
    EXPECT_EQ(QFile::permissions(ControllerFiles::serverResponsePath()) & QFileDevice::ReadGroup, QFileDevice::ReadGroup);

    EXPECT_TRUE(proxy->presentationExists(*presentation, code));
    EXPECT_FALSE(proxy->presentationExists(QStringLiteral("no-such"), code));

    // The engine reaches the same calls through its interface.
    ZQEnterpriseControllerEngineProxy engine(*proxy, QStringLiteral("1.0.0"));
    // The file is announced with 2500 bytes and sent as 1000 and then 1500. The second offset,
    // 1000, equals the size the server reports after the first chunk.
    const QByteArray bytes(2500, 'x');
    const FileUploadInfo file = engine.createFile(QStringLiteral("screen.mp4"), *presentation, bytes.size(), 0, 1,
                                                  1920, 1080, 60000);
    ASSERT_FALSE(file.fileId().isEmpty());
    EXPECT_EQ(file.path(), QStringLiteral("screen.mp4"));
    EXPECT_EQ(file.order(), 1);
    EXPECT_EQ(engine.getCurrentFileSize(file.fileId()), 0);

    // Filled in by each append: it stays false at 1000 of 2500 bytes and turns true when the
    // second chunk brings the total to the announced size.
    bool complete = false;
    EXPECT_TRUE(engine.fileAppendData(file.fileId(), 0, bytes.constData(), 1000, complete));
    EXPECT_FALSE(complete);
    EXPECT_EQ(engine.getCurrentFileSize(file.fileId()), 1000);
    EXPECT_TRUE(engine.fileAppendData(file.fileId(), 1000, bytes.constData() + 1000, 1500, complete));
    EXPECT_TRUE(complete);
    EXPECT_EQ(engine.errorCode(), 0);

    EXPECT_TRUE(proxy->presentationIsComplete(*presentation, code));
    EXPECT_EQ(engine.uploaderActionForPresentation(*presentation, code), QStringLiteral("DeleteIt"));
    EXPECT_EQ(proxy->cancelPresentation(*presentation, code), QStringLiteral("DeleteIt"));
    EXPECT_EQ(engine.getDefaultProfileId(), QStringLiteral("-1"));
    // Parts of a version compare as numbers: 10 is greater than 9, so 1.10 is the newer one.
    // Compared as text, 1.10 would sort before 1.9.
    EXPECT_EQ(engine.versionCompare(QStringLiteral("1.10"), QStringLiteral("1.9")), 1);
    EXPECT_EQ(engine.uploaderVersion(), QStringLiteral("1.0.0"));

    const auto withDefaultProfile = proxy->createPresentationWithProfileId(ZQEnterpriseControllerProxy::defaultProfile());
    ASSERT_TRUE(withDefaultProfile);
    // The second creation writes to the same response file. It passes no start time, so a start
    // time found here would be left over from the first presentation, meaning the file was merged
    // and not replaced.
    const auto defaultResponse = PropertyList::readDictionary(ControllerFiles::serverResponsePath());
    ASSERT_TRUE(defaultResponse);
    EXPECT_FALSE(defaultResponse->contains(QStringLiteral("presentationStartTime")));
}

TEST_F(ZQEnterpriseControllerProxyTest, ChunksAreRepeatedOnlyForBusyOrShortAnswers)
{
    auto proxy = makeProxy();
    logIn(*proxy);
    const auto presentation = proxy->createPresentationWithProfileId(QStringLiteral("101"));
    ASSERT_TRUE(presentation);
    const QByteArray chunk(1000, 'c');
    // The announced size is 4000 bytes while at most one chunk of 1000 is taken whole, so the file
    // can't become complete during this test.
    const auto fileId = proxy->createFileNamed(QStringLiteral("a.mp4"), 0, 4 * chunk.size(), *presentation, 1, 0, 0, 0);
    ASSERT_TRUE(fileId);

    bool complete = false;
    // The fault hits only the first append, so the repeat gets through. The proxy is limited to
    // one attempt, and a call does not resend once it has an answer, so this repeat comes from the
    // chunk handling and not from the transport.
    ASSERT_TRUE(s_server->control(R"({"faults":[{"kind":"error","method":"Tavrin.File.AppendData","code":119,"nth":1}]})"));
    EXPECT_TRUE(proxy->appendData(chunk, *fileId, 0, complete)) << "a busy answer is repeated";

    // Without an nth entry the fault is not tied to a single request, so repeating does not help
    // and the call ends with the proxy's own code. The offset is 1000 because the first chunk was
    // stored.
    ASSERT_TRUE(s_server->control(R"({"clearFaults": true, "faults":[{"kind":"cut-chunk","method":"Tavrin.File.AppendData","bytes":10}]})"));
    EXPECT_FALSE(proxy->appendData(chunk, *fileId, chunk.size(), complete));
    EXPECT_EQ(proxy->errorCode(), ZQEnterpriseControllerProxy::kChunkNotTakenWhole);

    // The offset is still 1000, as the shortened chunk did not count as sent. This time the
    // server's own code has to reach the caller unchanged, not the one for a chunk that was cut
    // short.
    ASSERT_TRUE(s_server->control(R"({"clearFaults": true, "faults":[{"kind":"error","method":"Tavrin.File.AppendData","code":148}]})"));
    EXPECT_FALSE(proxy->appendData(chunk, *fileId, chunk.size(), complete));
    EXPECT_EQ(proxy->errorCode(), 148);
    EXPECT_FALSE(complete);
}

TEST_F(ZQEnterpriseControllerProxyTest, ProfileAndInformationCalls)
{
    auto proxy = makeProxy();
    const QString code = logIn(*proxy);
    std::optional<TavrinError> error;
    // The options carry the names QVXRESTCall looks up, where they take precedence over the
    // server's own attempt limit and time-out.
    const auto profiles = proxy->getProfilesForUser(
        code, {{QStringLiteral("maxNumberOfAttempts"), 2}, {QStringLiteral("timeOut"), 2}}, &error);
    ASSERT_TRUE(profiles);
    EXPECT_FALSE(error);
    // The answer nests a profile list inside profileList, so both levels have to be opened before
    // the entries can be counted.
    EXPECT_EQ(profiles->value(QStringLiteral("profileList")).toMap().value(QStringLiteral("profile")).toList().size(), 2);
    EXPECT_TRUE(profiles->contains(QStringLiteral("folderTree")));
    proxy->getProfilesForUser(QStringLiteral("bad-code"), {}, &error);
    // The optional was checked to be empty after the first call, so the code found here belongs to
    // the call with the bad authorisation code.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 106);

    EXPECT_TRUE(proxy->isAlive());
    EXPECT_TRUE(proxy->isAliveWithTimeOut(2));
    EXPECT_TRUE(proxy->isAliveForced());
    EXPECT_EQ(proxy->serverVersion(), QStringLiteral("9.2.0"));
    EXPECT_EQ(proxy->clientVersion(), QStringLiteral("1.0.0"));
    EXPECT_TRUE(proxy->updateActionForClient());
    // The client's own version needs no update, while the older 0.9.0 yields a download address in
    // place of the action name.
    EXPECT_EQ(proxy->updateActionForClientWithVersion(QStringLiteral("1.0.0"), false), QStringLiteral("NoUpdate"));
    const auto download = proxy->updateActionForClientWithVersion(QStringLiteral("0.9.0"), true);
    ASSERT_TRUE(download);
    EXPECT_TRUE(download->startsWith(QStringLiteral("https://"))) << download->toStdString();
    // SetUp chose the password login, for which there is no address to open. The same proxy sees
    // the switch to browser login on its next call, so the login type is not fixed when the proxy
    // is made.
    EXPECT_FALSE(proxy->loginUrl()) << "password login";
    ASSERT_TRUE(s_server->control(R"({"loginType": "browser"})"));
    EXPECT_EQ(proxy->loginUrl(), QStringLiteral("https://%1/login").arg(s_server->address()));
    EXPECT_TRUE(proxy->loginLandingPage());
    EXPECT_EQ(proxy->getSecureEndpoint(), s_server->address());
    EXPECT_TRUE(proxy->submitUsageData(QStringLiteral("{\"events\": []}"), &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(proxy->baseurl(), s_server->address());
}

TEST_F(ZQEnterpriseControllerProxyTest, ServerRefusesBadSignaturesAndKeys)
{
    // The secret is rewritten before the proxy is made because the proxy gets its configuration at
    // that point.
    writeConfiguration({}, QStringLiteral("wrong-secret"));
    auto badSignature = makeProxy();
    EXPECT_FALSE(badSignature->serverVersion());
    EXPECT_EQ(badSignature->errorCode(), 102);
    EXPECT_FALSE(badSignature->serverError()) << "a refusal is the server's answer, not a transport failure";

    // Writing the configuration again also restores the valid secret. Only the key is wrong now,
    // which is why the code is 101 and not 102.
    writeConfiguration({{QStringLiteral("apiKey"), QStringLiteral("wrong-key")}});
    auto badKey = makeProxy();
    std::optional<TavrinError> error;
    EXPECT_FALSE(badKey->authenticateUser(QStringLiteral("demo"), QStringLiteral("demo"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 101);
}

TEST_F(ZQEnterpriseControllerProxyTest, CertificatesAreVerifiedUnlessTheConfigurationSaysOtherwise)
{
    // The development server's certificate is no longer named as authority, so verification fails.
    // Unlike a refusal by the server, this counts as a transport failure, and serverError is true.
    writeConfiguration({{QStringLiteral("SslCertificateAuthorityFile"), QString()}});
    auto verifying = makeProxy();
    EXPECT_FALSE(verifying->isAlive());
    EXPECT_EQ(verifying->errorCode(), QVXRESTErrorCodes::SslFailure);
    EXPECT_TRUE(verifying->serverError());

    // The authority is replaced here just as before, so the only difference that can make the call
    // succeed is the switch that ignores certificate errors.
    writeConfiguration({{QStringLiteral("SslCertificateAuthorityFile"), QString()},
                        {QStringLiteral("IgnoreSslCertificateErrors"), true}});
    EXPECT_TRUE(makeProxy()->isAlive());
}

TEST_F(ZQEnterpriseControllerProxyTest, DroppedConnectionIsATransportFailure)
{
    auto proxy = makeProxy();
    // The fault names one method, so other calls would still get through. The later one names none
    // and therefore also hits the check of the authorisation code.
    ASSERT_TRUE(s_server->control(R"({"faults":[{"kind":"drop-request","method":"Tavrin.Info.Version"}]})"));
    EXPECT_FALSE(proxy->serverVersion());
    EXPECT_EQ(proxy->errorCode(), QVXRESTErrorCodes::RequestFailed);

    // Without an answer an authorisation code is taken as still valid.
    ASSERT_TRUE(s_server->control(R"({"faults":[{"kind":"drop-request"}]})"));
    EXPECT_TRUE(proxy->isValidAuthCode(QStringLiteral("any")));
    // A true result alone does not tell a confirmed code from an unanswered question; serverError
    // is what tells a caller that nobody was asked.
    EXPECT_TRUE(proxy->serverError());
}

TEST_F(ZQEnterpriseControllerProxyTest, GridCallsMoveToTheNextEndpointAndStayThere)
{
    auto proxy = makeProxy();
    ASSERT_TRUE(s_server->control(QStringLiteral(R"({"endpoints": ["%1", "https://%2"]})")
                                      .arg(kRefusedAddress, s_server->address())
                                      .toUtf8()));
    proxy->updateEndpointListCacheSynchronous();
    EXPECT_EQ(proxy->controllerList(), (QStringList{kRefusedAddress, s_server->address()}));
    EXPECT_EQ(PropertyList::read(ControllerFiles::endpointListPath()),
              QVariant(QVariantList{kRefusedAddress, s_server->address()}));

    proxy->setURL(kRefusedAddress);
    EXPECT_FALSE(proxy->isAlive()) << "calls outside the grid stay on the current endpoint";
    EXPECT_EQ(proxy->url(), kRefusedAddress);

    // The version call belongs to the grid: it fails on port 1, moves on to the second endpoint
    // and leaves the proxy there. That is why isAlive, which failed a moment ago, succeeds
    // afterwards.
    EXPECT_EQ(proxy->serverVersion(), QStringLiteral("9.2.0"));
    EXPECT_EQ(proxy->url(), s_server->address());
    EXPECT_TRUE(proxy->isAlive());
}

TEST_F(ZQEnterpriseControllerProxyTest, AClientGoesOnlyOnceItsBackgroundRefreshIsDone)
{
    // The stall of one second keeps the background refresh under way when the proxy is destroyed,
    // so the destructor has to wait for it.
    ASSERT_TRUE(s_server->control(QStringLiteral(R"({"endpoints": ["%1"],
        "faults":[{"kind":"stall","method":"Tavrin.Endpoint.GetAllEndpoints","seconds":1}]})")
                                      .arg(s_server->address())
                                      .toUtf8()));
    auto proxy = makeProxy();
    proxy->updateEndpointListCache();
    // Before, the refresh's thread went on using the freed client (the sanitizer build reports it).
    proxy.reset();
    // Read straight after the destruction, the file already holds the endpoint, which shows that
    // the refresh ran to its end and was not dropped.
    EXPECT_EQ(PropertyList::read(ControllerFiles::endpointListPath()), QVariant(QVariantList{s_server->address()}));
}

TEST_F(ZQEnterpriseControllerProxyTest, ForcedLivenessWalksEveryEndpointAndRecordsTheServer)
{
    auto proxy = makeProxy();
    const QString otherRefused = QStringLiteral("127.0.0.1:2");
    // The working server comes last, so two refusals have to be passed before the walk succeeds.
    // Stopping after one further endpoint would fail here.
    ASSERT_TRUE(s_server->control(QStringLiteral(R"({"endpoints": ["%1", "%2", "%3"]})")
                                      .arg(kRefusedAddress, otherRefused, s_server->address())
                                      .toUtf8()));
    proxy->updateEndpointListCacheSynchronous();
    proxy->setURL(kRefusedAddress);
    EXPECT_TRUE(proxy->isAliveForced());
    EXPECT_EQ(proxy->url(), s_server->address());
    // The configuration is read afresh from disk, so this shows that the endpoint found was saved
    // and will be the default for the next proxy.
    const auto stored = UploaderConfiguration::read();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->defaultServer(), s_server->address());
}

TEST_F(ZQEnterpriseControllerProxyTest, AnnouncedRedirectBecomesTheServer)
{
    auto proxy = makeProxy();
    // Each %1 is replaced by the same argument, so the plain endpoint and the redirect target lead
    // to the same server and differ only in the path.
    ASSERT_TRUE(s_server->control(
        QStringLiteral(R"({"endpoints": ["https://%1", {"endpoint": "https://old.invalid", "redirectTo": "https://%1/next"}]})")
            .arg(s_server->address())
            .toUtf8()));
    proxy->updateEndpointListCacheSynchronous();
    // The entry with the redirect is left out of the list, yet its target becomes the current
    // address and the saved default, path included and without the scheme.
    EXPECT_EQ(proxy->controllerList(), QStringList{s_server->address()});
    EXPECT_EQ(proxy->url(), s_server->address() + QStringLiteral("/next"));
    EXPECT_EQ(UploaderConfiguration::read()->defaultServer(), s_server->address() + QStringLiteral("/next"));

    // A refresh that fails empties the list and its file.
    proxy->setURL(kRefusedAddress);
    // The list was filled by the refresh before, so an empty one shows that the failure cleared
    // it. The file then holds an empty list and is not removed.
    proxy->updateEndpointListCacheSynchronous();
    EXPECT_TRUE(proxy->controllerList().isEmpty());
    EXPECT_EQ(PropertyList::read(ControllerFiles::endpointListPath()), QVariant(QVariantList{}));
}

TEST_F(ZQEnterpriseControllerProxyTest, ClientIdentityIsMadeOnceAndKept)
{
    const auto first = makeProxy();
    // No call has been made yet: making a proxy is enough to write the identity file.
    const auto info = PropertyList::readDictionary(FilePaths::systemLogDirectory() +
                                                   QStringLiteral("/VorleskTavrinClientInfo.plist"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(QStringLiteral("Version")).toInt(), 1);
    const QString clientId = info->value(QStringLiteral("ClientID")).toString();
    EXPECT_EQ(clientId.size(), 36);
    // A second proxy has to pick up the stored identity. A new one made for each proxy would
    // differ here.
    EXPECT_EQ(makeProxy()->commonParameters().value(QStringLiteral("clientId")).toString(), clientId);
    EXPECT_EQ(first->commonParameters().value(QStringLiteral("platform")).toString(), QStringLiteral("mac"));
}

}  // namespace
