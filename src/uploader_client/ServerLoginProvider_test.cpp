/*
 * Runs the login provider against a scripted uploader service and a portable folder inside a
 * scratch folder. The fixture scripts a successful login and one profile, and each test then
 * changes a reply, the installed program or the cache file and logs in again. The tests mostly
 * make a new provider for each login, so what one login leaves for the next passes through the
 * cache file and the user defaults. Together they pin down when the cache may answer, when it may
 * not, and which error comes out.
 */
#include "ServerLoginProvider.h"

#include "IpcErrorValue.h"
#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "TavrinErrors.h"
#include "USBRecorderManager.h"
#include "UploaderErrors.h"
#include "UploaderProxy.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

namespace {
const QString authenticateOperation = QStringLiteral("newTavrinAuthenticateUser");
const QString profilesOperation = QStringLiteral("getProfilesForUser");

// The one profile is a plain map under "profile", not a list of maps, so the tests that expect one
// profile also cover this single-entry form.
QVariantMap profileList()
{
    const QVariantMap profile{{QStringLiteral("id"), QStringLiteral("7")},
                              {QStringLiteral("title"), QStringLiteral("Lectures")},
                              {QStringLiteral("supportsVideoUploads"), QStringLiteral("True")}};
    const QVariantMap folder{{QStringLiteral("name"), QStringLiteral("Root")}, {QStringLiteral("hash"), QStringLiteral("h")}};
    return {{QStringLiteral("profileList"), QVariantMap{{QStringLiteral("profile"), profile}}},
            {QStringLiteral("folderTree"), QVariantMap{{QStringLiteral("folder"), folder}}}};
}

// A reply is a pair of result and error; the null second value means that there was no error.
QVariantList authenticated()
{
    return {QVariantMap{{QStringLiteral("authCode"), QStringLiteral("code-1")},
                        {QStringLiteral("email"), QStringLiteral("ada@x")},
                        {QStringLiteral("userDisplayName"), QStringLiteral("Ada L")}},
            QVariant()};
}

// The reverse of a successful reply: a null result, and an error built from the given server code.
QVariantList refused(qint64 code)
{
    return {QVariant(), IpcErrorValue::fromError(UploaderErrors::responseErrorWithCode(code, QStringLiteral("no")))};
}

// Portable mode keeps the authorisation codes in the cache file, so these
// tests need no secret service; the team and program checks make the
// service usable or not.
class ServerLoginProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_service.start();
        m_service.setReply(QStringLiteral("teamId"), {QStringLiteral("T")});
        m_service.setReply(authenticateOperation, authenticated());
        m_service.setReply(profilesOperation, {profileList(), QVariant()});
        // The team id matches the service's teamId reply, which m_portable obtains through the
        // function passed to it.
        m_scratch.write(QStringLiteral("portable/USBConfig.xml"), "<c><teamid>T</teamid></c>");
        UserDefaults::setObject(QStringLiteral("stayLoggedIn"), true);
        installUploader(true);
    }

    // The socket unit is written in both cases, so the program file alone decides whether the
    // uploader counts as installed.
    void installUploader(bool installed) const
    {
        const QString program = QStringLiteral("usr/lib/halvorn-recorder/halvorn-tavrin-uploader");
        // Both branches are cast to void because the two calls need not return the same type.
        installed ? void(m_scratch.write(program, "")) : void(QFile::remove(m_scratch.filePath(program)));
        m_scratch.write(QStringLiteral("lib/systemd/system/halvorn-tavrin-uploader.socket"), "");
    }

    // A file that cannot be opened reads as empty bytes, so a check that something is absent also
    // holds when no cache was written.
    QByteArray cacheFile() const
    {
        QFile file(m_scratch.filePath(QStringLiteral("portable/ProfileCache.xml")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Each call builds a new provider, as a restart of the recorder would, so nothing is carried
    // over in memory.
    ServerLoginProvider provider() { return ServerLoginProvider(m_proxy, m_portable); }

    ScratchFolder m_scratch;
    ScriptedUploaderService m_service;
    UploaderProxy m_proxy{m_service.socketPath()};
    // The function captures this and reads m_proxy, which is declared earlier and therefore built
    // before and destroyed after this member.
    USBRecorderManager m_portable{m_scratch.filePath(QStringLiteral("portable")), [this] { return m_proxy.teamId(); }};
};
} // namespace

TEST_F(ServerLoginProviderTest, OnlineLoginCachesThePresenterAndRemembersIt)
{
    std::optional<TavrinError> error;
    const PresenterPtr presenter = provider().loginWithUsername(QStringLiteral("Ada"), QStringLiteral("pw"), true, &error);
    ASSERT_TRUE(presenter);
    EXPECT_FALSE(error);
    EXPECT_EQ(presenter->authCode(), QStringLiteral("code-1"));
    EXPECT_EQ(presenter->fullName(), QStringLiteral("Ada L"));
    ASSERT_EQ(presenter->profiles().size(), 1);
    EXPECT_EQ(presenter->profiles().first().title(), QStringLiteral("Lectures"));
    EXPECT_FALSE(presenter->folders()) << "a password login has no folder tree";

    const QByteArray cache = cacheFile();
    EXPECT_TRUE(cache.contains("phash=\""));
    EXPECT_TRUE(cache.contains("title=\"Lectures\""));
    EXPECT_TRUE(cache.contains("<rememberMe>Ada</rememberMe>"));
    // Checks that the password does not stand in the cache as a plain attribute value; the phash
    // attribute is what the login leaves there.
    EXPECT_FALSE(cache.contains("\"pw\""));
    EXPECT_TRUE(UserDefaults::object(QStringLiteral("RememberMeDate")).isValid());
}

TEST_F(ServerLoginProviderTest, UnreachableServerOrServiceLogsInFromTheCacheWithTheRightPasswordOnly)
{
    // Fills the cache that the cases below depend on. No error is wanted here, so the pointer is
    // null.
    provider().loginWithUsername(QStringLiteral("Ada"), QStringLiteral("pw"), false, nullptr);
    const struct {
        const char* name;
        std::function<void()> breakIt;
    } cases[] = {
        {"server unreachable", [&] { m_service.setReply(authenticateOperation, refused(30001)); }},
        {"certificate failure", [&] { m_service.setReply(authenticateOperation, refused(30004)); }},
        {"no uploader on this computer", [&] { installUploader(false); }},
        {"service gone", [&] { m_service.stop(); }},
    };
    // The breakages pile up, since none is undone: by the last case the server refuses, the
    // program is gone and the service has stopped. The order therefore matters, because a stopped
    // service would hide the cases before it.
    for (const auto& c : cases) {
        c.breakIt();
        // The service now has no profiles to give, so the one profile expected below can only be
        // the cached one.
        m_service.setReply(profilesOperation, {QVariant(), QVariant()});
        std::optional<TavrinError> error;
        // The cache was filled for "Ada" and is asked for "ADA": the user name is matched without
        // regard to case.
        const PresenterPtr presenter = provider().loginWithUsername(QStringLiteral("ADA"), QStringLiteral("pw"), false, &error);
        ASSERT_TRUE(presenter) << c.name;
        EXPECT_FALSE(error) << c.name;
        EXPECT_EQ(presenter->authCode(), QStringLiteral("code-1")) << c.name;
        EXPECT_EQ(presenter->profiles().size(), 1) << c.name << ": the cached profiles";

        // The password, unlike the user name, is compared with its case, so "PW" does not pass for
        // "pw".
        const PresenterPtr wrong = provider().loginWithUsername(QStringLiteral("ada"), QStringLiteral("PW"), false, &error);
        EXPECT_FALSE(wrong) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain(), TavrinErrors::domain()) << c.name;
        EXPECT_EQ(error->code(), TavrinErrors::LoginIncorrectUsernameOrPassword) << c.name;

        // The password is the right one for ada, but bob never logged in online. An unknown name
        // gets a different error code from a wrong password.
        provider().loginWithUsername(QStringLiteral("bob"), QStringLiteral("pw"), false, &error);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), TavrinErrors::LoginPortableCacheInvalidAccess) << c.name;
    }
}

TEST_F(ServerLoginProviderTest, AServerRefusalIsNotAnsweredFromTheCache)
{
    // The cache now holds this very user and password, so an offline login would succeed if the
    // provider tried one.
    provider().loginWithUsername(QStringLiteral("ada"), QStringLiteral("pw"), false, nullptr);
    const struct {
        qint64 serverCode;
        qint64 expected;
    } cases[] = {{105, UploaderErrors::LoginIncorrectUsernameOrPassword},
                 {12, UploaderErrors::LoginInvalidAccessLevel},
                 {13, UploaderErrors::LoginAccountLocked}};
    for (const auto& c : cases) {
        m_service.setReply(authenticateOperation, refused(c.serverCode));
        std::optional<TavrinError> error;
        EXPECT_FALSE(provider().loginWithUsername(QStringLiteral("ada"), QStringLiteral("pw"), false, &error));
        ASSERT_TRUE(error);
        // The domain tells the two paths apart: a refusal by the server keeps the uploader's
        // domain, while a failed offline login reports in the TavrinErrors domain.
        EXPECT_EQ(error->domain(), UploaderErrors::domain());
        EXPECT_EQ(error->code(), c.expected) << c.serverCode;
    }
}

TEST_F(ServerLoginProviderTest, ARememberedPortableUserNeedsNoPasswordButAnAuthCode)
{
    provider().loginWithUsername(QStringLiteral("ada"), QStringLiteral("pw"), true, nullptr);
    std::optional<TavrinError> error;
    const PresenterPtr presenter = provider().tryToLoginIfRememberMeCheckedReturningError(&error);
    ASSERT_TRUE(presenter);
    EXPECT_EQ(presenter->authCode(), QStringLiteral("code-1"));

    // The same remembered user, but the presenter entry now carries no authorisation code. Being
    // remembered is not enough without one.
    m_scratch.write(QStringLiteral("portable/ProfileCache.xml"),
                    "<tavrin><presenter name=\"ada\" phash=\"x\"><profileList/></presenter><rememberMe>ada</rememberMe></tavrin>");
    EXPECT_FALSE(provider().tryToLoginIfRememberMeCheckedReturningError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TavrinErrors::LoginIncorrectUsernameOrPassword);
}

TEST_F(ServerLoginProviderTest, ARememberedGuestComesBackWithoutAskingTheService)
{
    provider().setRememberMeForGuest(QStringLiteral("Visitor"), QStringLiteral("v@x"));
    // Counted after the guest is stored, so that only calls made by the remembered login itself
    // would show.
    const qsizetype before = m_service.calls().size();
    std::optional<TavrinError> error;
    const PresenterPtr guest = provider().tryToLoginIfRememberMeCheckedReturningError(&error);
    ASSERT_TRUE(guest);
    EXPECT_TRUE(guest->isGuest());
    EXPECT_EQ(guest->fullName(), QStringLiteral("Visitor"));
    EXPECT_EQ(guest->emailAddress(), QStringLiteral("v@x"));
    EXPECT_EQ(m_service.calls().size(), before);

    // One provider is kept for both steps, so the logout must also take effect in the object that
    // performed it and not only in the file.
    ServerLoginProvider loggingOut = provider();
    loggingOut.logOut();
    EXPECT_FALSE(loggingOut.tryToLoginIfRememberMeCheckedReturningError(&error));
    EXPECT_EQ(error->code(), TavrinErrors::LoginMissingUsernameOrPassword);
    EXPECT_FALSE(cacheFile().contains("rememberMe"));
}

TEST_F(ServerLoginProviderTest, ABrowserLoginTakesProfilesAndTheFolderTreeFromTheServer)
{
    const PresenterPtr presenter = provider().qvxLoginWithUsernameAndEmailAndDisplayNameAndAuthCode(
        QStringLiteral("ada"), QStringLiteral("a@x"), QStringLiteral("Ada"), QStringLiteral("code"));
    EXPECT_EQ(presenter->profiles().size(), 1);
    ASSERT_TRUE(presenter->folders());
    EXPECT_EQ(presenter->folders()->name(), QStringLiteral("Root"));

    // Without an answer from the service the browser login still returns a presenter, only with no
    // profiles and no folder tree.
    m_service.setReply(profilesOperation, {QVariant(), QVariant()});
    const PresenterPtr withoutAnswer = provider().qvxLoginWithUsernameAndEmailAndDisplayNameAndAuthCode(
        QStringLiteral("ada"), QStringLiteral("a@x"), QStringLiteral("Ada"), QStringLiteral("code"));
    EXPECT_TRUE(withoutAnswer->profiles().isEmpty());
    EXPECT_FALSE(withoutAnswer->folders());
    EXPECT_FALSE(cacheFile().contains("presenter")) << "a browser login is not cached";
}
