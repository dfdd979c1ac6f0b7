// The client against the real uploader service and the development server.
#include "ClientUpdateProvider.h"
#include "DevServerProcess.h"
#include "FilePaths.h"
#include "KeychainAccess.h"
#include "ScratchFolder.h"
#include "SecretServiceSession.h"
#include "ServerLoginProvider.h"
#include "ServerPresentationSubmitter.h"
#include "ServerStatusProvider.h"
#include "TavrinErrors.h"
#include "TavrinVideoFile.h"
#include "USBRecorderManager.h"
#include "UploaderErrors.h"
#include "UploaderProxy.h"
#include "UploaderServiceProcess.h"
#include "UserDefaults.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {
using namespace std::chrono_literals;

// An account the development server knows. The tests below expect its login to succeed and to
// bring a single profile.
const QString user = QStringLiteral("Ada");
const QString password = QStringLiteral("Correct-Horse-7");

// Runs the whole chain for each test: the proxy talks to a real service process over its socket,
// and the service talks to a development server of the test's own. Tests may stop, suspend or
// replace either process without touching the others.
class UploaderServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server was started by its member initialiser, before SetUp. The service needs its
        // address and certificate, so there is no point in going on without it.
        ASSERT_TRUE(m_server->isRunning());
        m_service = std::make_unique<UploaderServiceProcess>(m_server->address(), m_server->certificatePath());
    }

    // A presentation of one real movie in the shared Capturing folder.
    TavrinPresentationPtr recordedPresentation(const QString& name) const
    {
        // The movie has to lie in the shared folder: a file from elsewhere is refused, as the
        // guest test shows.
        const QString movie = FilePaths::capturingDirectory() + u'/' + name;
        EXPECT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
        // The third value, 101, is the id of the profile that the server gives this account.
        TavrinPresentationPtr presentation = TavrinPresentation::tavrinPresentationWithTitle(
            QStringLiteral("On the road"), QStringLiteral(""), QStringLiteral("101"), QStringLiteral("Ada"));
        // Places the start five seconds in the past, so the recording does not begin at the moment
        // it is submitted.
        presentation->setStartTime(QDateTime::currentDateTimeUtc().addSecs(-5));
        presentation->insertFile(TavrinVideoFile::create(movie, TavrinFileTypeScreen, 1), 1);
        return presentation;
    }

    // Turns the asynchronous upload into a blocking call. The submitter is a temporary that is
    // gone once its statement ends, possibly before the answer, so the completion refers only to
    // the promise, which lives until get() returns.
    std::pair<bool, std::optional<TavrinError>> submit(TavrinPresentation& presentation, const Presenter& presenter)
    {
        std::promise<std::pair<bool, std::optional<TavrinError>>> outcome;
        ServerPresentationSubmitter(m_proxy).uploadPresentation(
            presentation, presenter, false,
            [&](bool accepted, const std::optional<TavrinError>& error) { outcome.set_value({accepted, error}); });
        return outcome.get_future().get();
    }

    // The code of a failed login, or no value when it succeeded.
    std::optional<qint64> loginErrorCode(const QString& name, const QString& typed)
    {
        std::optional<TavrinError> error;
        m_proxy.authenticateUser(name, typed, &error);
        return error ? std::optional<qint64>(error->code()) : std::nullopt;
    }

    ScratchFolder m_scratch;
    const SecretServiceSession& m_secrets = SecretServiceSession::shared();
    std::unique_ptr<DevServerProcess> m_server = std::make_unique<DevServerProcess>();
    // Empty until SetUp, since it can start only when the server's address is known. It is
    // declared after the server and so stops before it.
    std::unique_ptr<UploaderServiceProcess> m_service;
    // Can be built before the service runs, because a connection is opened for each call and not
    // here.
    UploaderProxy m_proxy{FilePaths::uploaderSocketPath()};
    // Its callback asks m_proxy for the team, so it must be declared after the proxy and be
    // destroyed before it.
    USBRecorderManager m_portable{m_scratch.filePath(QStringLiteral("portable")), [this] { return m_proxy.teamId(); }};
};
} // namespace

TEST_F(UploaderServiceTest, EveryOperationReachesTheServerThroughTheService)
{
    EXPECT_TRUE(m_proxy.isUploaderAvailable());
    EXPECT_TRUE(m_proxy.isConnected());
    EXPECT_TRUE(m_proxy.isConnectedForced());
    EXPECT_EQ(m_proxy.serverConnectedTo(), QStringLiteral("127.0.0.1:%1").arg(m_server->port()).section(u'/', 0, 0));
    EXPECT_EQ(m_proxy.currentServerUrl(), m_proxy.serverConnectedTo());
    EXPECT_EQ(m_proxy.teamId(), QString::fromUtf8(UploaderServiceProcess::teamId));
    EXPECT_EQ(m_proxy.flexibleAPIVersion(), QString::fromUtf8(UploaderServiceProcess::flexibleAPIVersion));
    EXPECT_FALSE(m_proxy.loginLandingPage().isEmpty());
    EXPECT_TRUE(m_proxy.loginUrl().isNull()) << "the server logs in with passwords";
    EXPECT_EQ(m_proxy.clientVersion(), QStringLiteral("9.0.0"));
    EXPECT_FALSE(m_proxy.updateActionForClient().isEmpty());
    EXPECT_TRUE(m_proxy.updateActionForClientWithVersion(QStringLiteral("1.0.0.1"), false).endsWith(QStringLiteral(".zip")));
    EXPECT_EQ(m_proxy.updateActionForClientWithVersion(QStringLiteral("9.0.0.1"), false), QStringLiteral("NoUpdate"));

    std::optional<TavrinError> error;
    m_proxy.authenticateUserWithAccessToken(QStringLiteral("ada-host-token"), &error);
    EXPECT_FALSE(error);
    ServerLoginProvider login(m_proxy, m_portable);
    // Asks for a login with the remember flag off; the presenter it returns supplies the code used
    // in the rest of the test.
    const PresenterPtr presenter = login.loginWithUsername(user, password, false, &error);
    ASSERT_TRUE(presenter) << qPrintable(error->localizedDescription());
    // Stops here on failure, because first() needs a profile to return.
    ASSERT_EQ(presenter->profiles().size(), 1);
    EXPECT_EQ(presenter->profiles().first().profileId(), QStringLiteral("101"));
    EXPECT_TRUE(m_proxy.isValidAuthCode(presenter->authCode()));
    EXPECT_FALSE(m_proxy.isValidAuthCode(QStringLiteral("not-a-code")));
    // The second way in, with no password: it builds a presenter from a code that was already
    // issued, here the one from the login above.
    const PresenterPtr browser = login.qvxLoginWithUsernameAndEmailAndDisplayNameAndAuthCode(
        user, presenter->emailAddress(), presenter->fullName(), presenter->authCode());
    ASSERT_TRUE(browser->folders());
    EXPECT_TRUE(m_proxy.submitUsageData(QStringLiteral("{\"events\":[]}")));

    const TavrinPresentationPtr presentation = recordedPresentation(QStringLiteral("screen.mp4"));
    // Returns only after the service has answered, so the response file can be read straight
    // afterwards.
    const auto [accepted, uploadError] = submit(*presentation, *presenter);
    EXPECT_TRUE(accepted) << (uploadError ? qPrintable(uploadError->localizedDescription()) : "");
    const auto response = PropertyList::readDictionary(FilePaths::controllerDirectory() + QStringLiteral("/serverResponse.plist"));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->value(QStringLiteral("presentationUrl")).toString().contains(QStringLiteral("/presentations/")));

    // These calls report no outcome. What can be checked is the address afterwards: a null one
    // must leave the server as it was.
    m_proxy.cancelAllQueuedPresentations();
    m_proxy.deleteAllPresentations();
    m_proxy.updateAllEndpoints();
    m_proxy.changeServerUrl(QString(), false);
    EXPECT_EQ(m_proxy.currentServerUrl(), m_proxy.serverConnectedTo()) << "a nil address changes only the certificate setting";
}

TEST_F(UploaderServiceTest, GuestsAndRefusedFilesThroughTheService)
{
    // A guest has a display name but no user name and no code, and that is enough to upload.
    const PresenterPtr guest = Presenter::create(QStringLiteral(""), QStringLiteral("Visitor"), QString(), QString());
    const TavrinPresentationPtr presentation = recordedPresentation(QStringLiteral("guest.mp4"));
    EXPECT_TRUE(submit(*presentation, *guest).first);

    // With the display name empty too, there is nothing to say whose presentation it is, and the
    // upload is refused.
    const PresenterPtr nobody = Presenter::create(QStringLiteral(""), QStringLiteral(""), QString(), QString());
    const auto [accepted, error] = submit(*recordedPresentation(QStringLiteral("nobody.mp4")), *nobody);
    EXPECT_FALSE(accepted);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), UploaderErrors::PresentationMissingAuthCodeOrPresenterName);

    // Lies in the scratch folder and not in the Capturing folder, so the service must refuse it.
    const QString outside = m_scratch.write(QStringLiteral("elsewhere.mp4"), "not shared");
    const TavrinPresentationPtr foreign = TavrinPresentation::create();
    foreign->insertFile(TavrinVideoFile::create(outside, TavrinFileTypeScreen, 1, QSizeF(1, 1), 1000), 1);
    const auto refused = submit(*foreign, *guest);
    EXPECT_FALSE(refused.first);
    ASSERT_TRUE(refused.second);
    EXPECT_EQ(refused.second->code(), UploaderErrors::PresentationCopyFailed);
    // A refused upload must leave the user's file where it was.
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(UploaderServiceTest, LoginErrorsFollowTheServersRefusals)
{
    // Each fault makes the server's login method fail in one way, and the last column is the code
    // the user's login must end with. Server codes 12, 13 and 105 become 6, 9 and 7. A dropped
    // connection carries no server code and becomes 15, so it is not mistaken for a wrong
    // password.
    const struct {
        const char* name;
        QByteArray fault;
        qint64 expected;
    } cases[] = {
        {"may not record", R"({"kind":"error","method":"Tavrin.Auth.Authenticate","code":12,"message":"no"})", 6},
        {"locked", R"({"kind":"error","method":"Tavrin.Auth.Authenticate","code":13,"message":"locked"})", 9},
        {"wrong password", R"({"kind":"error","method":"Tavrin.Auth.Authenticate","code":105,"message":"no"})", 7},
        {"connection dropped", R"({"kind":"drop-request","method":"Tavrin.Auth.Authenticate"})", 15},
    };
    for (const auto& c : cases) {
        // Clears the previous fault in the same request that sets the new one; otherwise the
        // faults would pile up and an earlier one could answer for the current case.
        ASSERT_TRUE(m_server->control(R"({"clearFaults":true,"faults":[)" + c.fault + "]}")) << c.name;
        EXPECT_EQ(loginErrorCode(user, password), c.expected) << c.name;
    }
    ASSERT_TRUE(m_server->control(R"({"clearFaults":true})"));
    // With no faults set, the server itself refuses the account named "locked", so this takes the
    // mapping through a genuine refusal.
    EXPECT_EQ(loginErrorCode(QStringLiteral("locked"), QStringLiteral("pw")), UploaderErrors::LoginAccountLocked);
    // A normal login last, to show that the earlier failures left nothing behind.
    EXPECT_EQ(loginErrorCode(user, password), std::nullopt);
}

TEST_F(UploaderServiceTest, AnUntrustedCertificateIsACertificateError)
{
    // The old process must be gone before its successor starts, as both use the same socket path.
    m_service.reset();
    // Clears away a socket file the old process may have left, so that the path can only belong to
    // the new one.
    QFile::remove(FilePaths::uploaderSocketPath());
    // The system's certificate list does not vouch for the development server's own certificate,
    // so the service's connection to it must fail.
    m_service = std::make_unique<UploaderServiceProcess>(m_server->address(), QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    EXPECT_EQ(loginErrorCode(user, password), UploaderErrors::UploaderSSLCertificate);
}

TEST_F(UploaderServiceTest, AStoppedServiceGivesTheTimeOutValueAfterFiveSecondsAndOneCompletion)
{
    // Shows that the service answers beforehand, so the false below can only come from suspending
    // it.
    ASSERT_TRUE(m_proxy.isConnected()) << "the service runs";
    // The process stays alive and its socket stays open, so calls can connect but get no reply.
    // This is the time-out case and not the unavailable one.
    m_service->suspend();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_proxy.isConnected());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 4s);
    EXPECT_LE(waited, 6s);

    std::atomic<int> completions = 0;
    std::promise<bool> outcome;
    const PresenterPtr guest = Presenter::create(QStringLiteral(""), QStringLiteral("Visitor"), QString(), QString());
    const TavrinPresentationPtr presentation = recordedPresentation(QStringLiteral("late.mp4"));
    // Asked for while the service is still suspended. The call returns at once, so the test goes
    // on to wake the service.
    ServerPresentationSubmitter(m_proxy).uploadPresentation(*presentation, *guest, false,
                                                           [&](bool accepted, const std::optional<TavrinError>&) {
                                                               if (++completions == 1)
                                                                   outcome.set_value(accepted);
                                                           });
    // Has to come before the wait below, which has no limit of its own and needs the service to
    // answer.
    m_service->resume();
    EXPECT_TRUE(outcome.get_future().get());
    // With the service gone no further reply can arrive, so the count that follows is final.
    m_service.reset();
    EXPECT_EQ(completions, 1);
}

TEST_F(UploaderServiceTest, OfflineLoginFromTheCacheOnceTheServerIsGone)
{
    // The authorisation code is kept in the secret store and not in the cache file, so an offline
    // login cannot work without one.
    if (!m_secrets.isAvailable())
        GTEST_SKIP() << "no secret service to keep the authorisation code";
    std::optional<TavrinError> error;
    // The online login fills the cache. A new provider is made for every step, so nothing can be
    // carried over inside the object itself.
    ASSERT_TRUE(ServerLoginProvider(m_proxy, m_portable).loginWithUsername(user, password, false, &error));
    // Only the server goes; the service keeps running and answers, but can no longer reach it.
    m_server.reset();

    // Logs in as "ada" where "Ada" was cached, since the cache finds names without regard to case.
    const PresenterPtr offline = ServerLoginProvider(m_proxy, m_portable).loginWithUsername(user.toLower(), password, false, &error);
    ASSERT_TRUE(offline) << qPrintable(error->localizedDescription());
    EXPECT_FALSE(offline->authCode().isEmpty());
    EXPECT_EQ(offline->profiles().size(), 1);

    // The cached hash still guards the account offline: a wrong password gives the usual login
    // error and not a connection error.
    EXPECT_FALSE(ServerLoginProvider(m_proxy, m_portable).loginWithUsername(user, QStringLiteral("wrong"), false, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TavrinErrors::LoginIncorrectUsernameOrPassword);

    // Reads every file under the scratch folder, hidden ones included, to see that neither the
    // password nor the code was written there in clear.
    QDirIterator files(m_scratch.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << qPrintable(file.fileName());
        // Relies on the code not being empty, as checked above: an empty text would be found in
        // any file.
        EXPECT_FALSE(bytes.contains(offline->authCode().toUtf8())) << qPrintable(file.fileName());
    }
}

TEST_F(UploaderServiceTest, RememberMeKeepsThePasswordInTheSecretStoreUntilLogOut)
{
    if (!m_secrets.isAvailable())
        GTEST_SKIP() << "no secret service";
    // The remembered name counts only while this setting is on; with it off, XMLCache treats the
    // name as expired and removes it.
    UserDefaults::setObject(QStringLiteral("stayLoggedIn"), true);
    std::optional<TavrinError> error;
    // The third argument asks for the login to be remembered, which stores the password as well as
    // the name.
    ASSERT_TRUE(ServerLoginProvider(m_proxy, m_portable).loginWithUsername(user, password, true, &error));
    EXPECT_EQ(KeychainAccess::getPasswordFromKeychainForUser(user), password);

    // The next start logs in by itself, with a fresh code from the server.
    const PresenterPtr again = ServerLoginProvider(m_proxy, m_portable).tryToLoginIfRememberMeCheckedReturningError(&error);
    ASSERT_TRUE(again) << qPrintable(error ? error->localizedDescription() : QString());
    EXPECT_FALSE(again->authCode().isEmpty());
    EXPECT_EQ(again->profiles().size(), 1);

    // Must undo both halves, the stored password and the remembered name, so that the next
    // automatic login finds nothing to use and reports missing credentials.
    ServerLoginProvider(m_proxy, m_portable).logOut();
    EXPECT_TRUE(KeychainAccess::getPasswordFromKeychainForUser(user).isNull()) << "log-out deletes the item";
    EXPECT_FALSE(ServerLoginProvider(m_proxy, m_portable).tryToLoginIfRememberMeCheckedReturningError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TavrinErrors::LoginMissingUsernameOrPassword);
}
