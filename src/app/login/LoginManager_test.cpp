/*
 * Tests the federated login cache against a real secret store, then the login manager against
 * local test servers. The first fixture waits for the keyring and clears the cached user and login
 * date; the second adds the servers on top of it. Cases age the cache by rewriting its stored
 * login date instead of waiting. The fixtures' own SetUp does not reset LoginManager::shared(),
 * which lives as long as the process, so a presenter set by one case is still there for the next.
 */
#include "LoginManager.h"

#include "FederatedLoginCache.h"
#include "KeychainAccess.h"
#include "LoginTestServers.h"
#include "NotificationCenter.h"
#include "SecretServiceSession.h"
#include "ServerLoginProviderProtocol.h"
#include "TestApplication.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>

namespace {
// Counts login announcements.
class LoginAnnouncements
{
public:
    LoginAnnouncements()
    {
        // Connected without a context object, so nothing ends the connection when this counter
        // goes; the destructor must disconnect, or the lambda would write to a dead object. The
        // comparison adds 1 for the login notification and 0 for other names.
        m_connection = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification,
                                        [this](const QString& name, const QVariant&) { m_count += name == loginNotification; });
    }
    ~LoginAnnouncements() { QObject::disconnect(m_connection); }
    int count() const { return m_count; }

private:
    int m_count = 0;
    QMetaObject::Connection m_connection;
};

// Stands for the secret part of a login; its distinct text makes it easy to search for in stored
// data.
const QString kCode = QStringLiteral("0123456789abcdef0123456789abcdef");

class FederatedCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        processScratch();
        ASSERT_TRUE(m_secrets.isAvailable());
        // The keyring may still be setting up its collection when the daemon answers.
        const QString probe = QStringLiteral("Halvorn Recorder Test Probe");
        // Saves and reads back a probe entry until it returns intact, at most 100 times with 50 ms
        // between tries, so about five seconds of waiting. The probe has its own service name and
        // so stays apart from the entries under test.
        for (int attempt = 0; attempt < 100; ++attempt) {
            KeychainAccess::savePasswordToKeychainForUser(QStringLiteral("probe"), QStringLiteral("ready"), probe);
            if (KeychainAccess::getPasswordFromKeychainForUser(QStringLiteral("probe"), probe) == QLatin1String("ready"))
                break;
            QThread::msleep(50);
        }
        // A login date left by an earlier case would survive the next store, since storing keeps
        // an existing date, and would upset the age checks.
        for (const QString& key : {FederatedLoginCache::currentFederatedUserKey, FederatedLoginCache::loginDateKey})
            UserDefaults::removeObject(key);
        UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, true);
    }

    static void cacheDemo() { FederatedLoginCache::storePresenter(*Presenter::create("demo", "Demo Presenter", "demo@example.invalid", kCode)); }
    // Call it after cacheDemo(): it overwrites the login date with one the given number of seconds
    // in the past.
    static void ageCache(qint64 seconds)
    {
        UserDefaults::setObject(FederatedLoginCache::loginDateKey, QDateTime::currentDateTimeUtc().addSecs(-seconds));
    }

    ScratchFolder& m_scratch = processScratch();
    const SecretServiceSession& m_secrets = SecretServiceSession::shared();
};
} // namespace

// The archive in the user defaults holds the presenter without the code. The code lies in the
// keychain under the cache's own service name, and getPresenter() puts the two together again.
TEST_F(FederatedCacheTest, KeepsTheCodeOnlyInTheSecretStore)
{
    cacheDemo();
    const QByteArray archive = UserDefaults::object(FederatedLoginCache::currentFederatedUserKey).toByteArray();
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_FALSE(archive.contains(kCode.toUtf8()));
    EXPECT_FALSE(QFile(UserDefaults::filePath()).open(QIODevice::ReadOnly) &&
                 QFile(UserDefaults::filePath()).readAll().contains(kCode.toUtf8()));
    EXPECT_EQ(KeychainAccess::getPasswordFromKeychainForUser("demo", FederatedLoginCache::keychainServiceName), kCode);
    // The lookup without a service name uses the default one, where the code must not turn up.
    EXPECT_TRUE(KeychainAccess::getPasswordFromKeychainForUser("demo").isNull()) << "apart from remembered passwords";
    const PresenterPtr restored = FederatedLoginCache::getPresenter();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->authCode(), kCode);
    EXPECT_EQ(restored->fullName(), QStringLiteral("Demo Presenter"));
}

// Checks both sides of the 14-day limit: 13 * 86400 = 1,123,200 seconds still restores, 14 * 86400
// + 1 = 1,209,601 does not. Exactly 14 days is left untested, as the clock moves between storing
// and reading.
TEST_F(FederatedCacheTest, ThirteenDaysKeepTheLoginDateFourteenDaysAndASecondEndTheCache)
{
    cacheDemo();
    ageCache(13 * 86400);
    const QVariant thirteenDaysAgo = UserDefaults::object(FederatedLoginCache::loginDateKey);
    EXPECT_NE(FederatedLoginCache::getPresenter(), nullptr);
    // Storing again must not renew the date, so the limit counts from the first login and not from
    // the latest.
    cacheDemo();
    EXPECT_EQ(UserDefaults::object(FederatedLoginCache::loginDateKey), thirteenDaysAgo) << "a later login keeps it";

    ageCache(14 * 86400 + 1);
    EXPECT_EQ(FederatedLoginCache::getPresenter(), nullptr);
    // Reading an expired cache also removes it, both the archive and the keychain entry.
    EXPECT_FALSE(UserDefaults::object(FederatedLoginCache::currentFederatedUserKey).isValid());
    EXPECT_TRUE(KeychainAccess::getPasswordFromKeychainForUser("demo", FederatedLoginCache::keychainServiceName).isNull());
}

TEST_F(FederatedCacheTest, IsIgnoredNotRemovedWhileStayLoggedInIsOff)
{
    cacheDemo();
    UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, false);
    EXPECT_EQ(FederatedLoginCache::getPresenter(), nullptr);
    // With the setting off a store is ignored too, so once it is on again the cache still yields
    // "demo" and not "other".
    FederatedLoginCache::storePresenter(*Presenter::create("other", "Other", "o@example.invalid", kCode));
    UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, true);
    const PresenterPtr cached = FederatedLoginCache::getPresenter();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->userName(), QStringLiteral("demo"));
}

// A plain TEST, because the fixture's SetUp insists on a working secret store. The bus address
// names a socket that does not exist, so the code cannot be kept, and then the presenter must not
// be archived either.
TEST(FederatedCacheWithoutSecretService, StoresNothingAndRestoresNothing)
{
    testApplication();
    processScratch();
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    UserDefaults::removeObject(FederatedLoginCache::currentFederatedUserKey);
    UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, true);
    FederatedLoginCache::storePresenter(*Presenter::create("demo", "Demo Presenter", "demo@example.invalid", kCode));
    EXPECT_FALSE(UserDefaults::object(FederatedLoginCache::currentFederatedUserKey).isValid());
    EXPECT_EQ(FederatedLoginCache::getPresenter(), nullptr);
    EXPECT_FALSE(QFile(UserDefaults::filePath()).open(QIODevice::ReadOnly) &&
                 QFile(UserDefaults::filePath()).readAll().contains(kCode.toUtf8()));
}

namespace {
class LoginManagerServiceTest : public FederatedCacheTest
{
protected:
    void SetUp() override
    {
        FederatedCacheTest::SetUp();
        ASSERT_TRUE(m_servers.isRunning());
        // Sets the test server to browser login before each case.
        ASSERT_TRUE(m_servers.server().control(R"({"loginType":"browser"})"));
    }

    LoginTestServers m_servers;
};
} // namespace

// Restoring announces once and logging out once more, hence the counts 1 and 2. Logout must clear
// the manager, the archive and the keychain entry together.
TEST_F(LoginManagerServiceTest, RestoresTheCachedBrowserLoginAndLogoutRemovesItOnce)
{
    cacheDemo();
    LoginAnnouncements announced;
    FederatedLoginCache::attemptLogin();
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->userName(), QStringLiteral("demo"));
    EXPECT_EQ(presenter->authCode(), kCode);
    EXPECT_EQ(announced.count(), 1);

    LoginManager::shared().logout();
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
    EXPECT_FALSE(UserDefaults::object(FederatedLoginCache::currentFederatedUserKey).isValid());
    EXPECT_TRUE(KeychainAccess::getPasswordFromKeychainForUser("demo", FederatedLoginCache::keychainServiceName).isNull());
    EXPECT_EQ(announced.count(), 2);
}

// Neither a presenter nor an announcement may come from an expired cache; the null check also
// relies on nobody being logged in when the case starts.
TEST_F(LoginManagerServiceTest, AnExpiredCacheLogsNobodyIn)
{
    cacheDemo();
    ageCache(14 * 86400 + 1);
    LoginAnnouncements announced;
    FederatedLoginCache::attemptLogin();
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
    EXPECT_EQ(announced.count(), 0);
}

TEST_F(LoginManagerServiceTest, AGuestIsRememberedOnlyWhenAsked)
{
    LoginManager::shared().guestLogin("Visitor", "", false);
    EXPECT_TRUE(LoginManager::shared().loggedInPresenter()->isGuest());
    // Clears only the manager's pointer. logout() would go through the provider as well, so it
    // could not show whether the guest was remembered.
    LoginManager::shared().setLoggedInPresenter(nullptr);
    EXPECT_FALSE(LoginManager::shared().tryTologinUsingRememberMe());

    LoginManager::shared().guestLogin("Visitor", "v@example.invalid", true);
    LoginManager::shared().setLoggedInPresenter(nullptr);
    ASSERT_TRUE(LoginManager::shared().tryTologinUsingRememberMe());
    EXPECT_EQ(LoginManager::shared().loggedInPresenter()->fullName(), QStringLiteral("Visitor"));
    EXPECT_EQ(LoginManager::tavrinApiKey(), QStringLiteral("devserver-api-key"));
}
