/*
 * Exercises share profiles in two settings: against a socket nobody serves, for storing and
 * defaults, and against a scripted service, for login checks. The scripted service can hold its
 * replies, which lets a test change the login while a check is pending and then look at where the
 * answer went. A last test covers the small records and string helpers the profiles depend on,
 * without any proxy.
 */
#include "HalvornTavrinUploaderProtocol.h"
#include "MainThread.h"
#include "NSStringCategory.h"
#include "PropertyList.h"
#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "TavrinDestination.h"
#include "TavrinShareProfile.h"
#include "UploaderProxy.h"


#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
class TavrinShareProfileTest : public ::testing::Test
{
protected:
    // Declared before the proxy because the proxy's initializer takes its socket path from this
    // folder, and members are built in order of declaration.
    ScratchFolder m_scratch;
    // No service listens here: nothing in these tests may need one.
    UploaderProxy m_proxy{m_scratch.filePath(QStringLiteral("nobody.sock"))};
};
} // namespace

TEST_F(TavrinShareProfileTest, DictionaryRoundTripKeepsNoCodeAndNoPassword)
{
    TavrinShareProfile profile(&m_proxy);
    auto upload = std::make_shared<TavrinProfile>();
    upload->profileId = QStringLiteral("201");
    profile.setProfile(upload);
    auto login = std::make_shared<TavrinAuthenticationInfo>();
    login->setUserName(QStringLiteral("Ada"));
    login->setAuthCode(QStringLiteral("secret-code"));
    login->setPassword(QStringLiteral("secret-password"));
    profile.setAuthInfo(login);
    // Valid without a check: setAuthInfo marks the login Authenticated, and the id 201 is not
    // empty.
    EXPECT_TRUE(profile.isValid());
    // Without this flag the serializer would leave out authInfo, and the checks for secrets below
    // would prove nothing.
    profile.setRememberAuthInfo(true);
    auto destination = std::make_shared<TavrinDestination>();
    destination->destinationUrl = QStringLiteral("tavrin.example/tavrin/rest.ashx");
    profile.setCurrentDestination(destination);

    const QVariantMap dictionary = profile.serializeToDictionary();
    EXPECT_EQ(dictionary.value(QStringLiteral("profileId")), profile.guid());
    // Compares the whole map, so any extra key beside the user name fails the test.
    EXPECT_EQ(dictionary.value(QStringLiteral("authInfo")).toMap(),
              (QVariantMap{{QStringLiteral("userName"), QStringLiteral("Ada")}}));
    // Searches the complete XML, which would also catch a secret stored under some other key.
    const QByteArray stored = *PropertyList::toXml(dictionary);
    EXPECT_FALSE(stored.contains("secret-code"));
    EXPECT_FALSE(stored.contains("secret-password"));
    EXPECT_EQ(dictionary.value(QStringLiteral("tavrinProfile")).toMap().value(QStringLiteral("supportsVideoUploads")),
              QStringLiteral("True"));

    // Without a password in any store the remembered login fails at once.
    TavrinShareProfile restored(dictionary, &m_proxy);
    // Needs no waiting: the constructor started the check, and its failure has already replaced
    // Authenticating by the time the constructor returns.
    EXPECT_EQ(restored.authenticationStatus(), TavrinShareProfile::NotAuthenticated);
    EXPECT_FALSE(restored.isValid());
    // A failed check changes the status but does not drop the login, so the user name is still
    // there.
    ASSERT_TRUE(restored.authInfo());
    EXPECT_EQ(restored.authInfo()->userName(), QStringLiteral("Ada"));
    EXPECT_TRUE(restored.authInfo()->authCode().isNull());
    // The stored URL has no scheme and carries a path; the friendly name adds https and keeps just
    // the host. This also shows that the destination survived the round trip.
    EXPECT_EQ(restored.currentDestination()->userFriendlyName(), QStringLiteral("https://tavrin.example"));
}

TEST_F(TavrinShareProfileTest, DefaultsOfStoredAndNewProfiles)
{
    // The map has a login but no rememberAuthInfo key, which reads as false, so the login is
    // skipped.
    const TavrinShareProfile stored(QVariantMap{{QStringLiteral("authInfo"), QVariantMap{{QStringLiteral("userName"), QStringLiteral("Ada")}}}},
                                    &m_proxy);
    EXPECT_TRUE(stored.constrainVideoSize());
    EXPECT_FALSE(stored.authInfo()) << "a login is read only when it is remembered";
    EXPECT_TRUE(stored.guid().isNull());
    EXPECT_TRUE(stored.currentDestination());
    EXPECT_TRUE(stored.currentDestination()->destinationUrl.isNull());

    TavrinShareProfile fresh(&m_proxy);
    // The opposite of the stored profile above, where the missing key is read as true.
    EXPECT_FALSE(fresh.constrainVideoSize());
    EXPECT_FALSE(fresh.guid().isEmpty());
    auto noId = std::make_shared<TavrinProfile>();
    fresh.setProfile(noId);
    // The login alone brings the status to Authenticated, so the missing profile id is what makes
    // the profile invalid. The same null id keeps tavrinProfile out of the dictionary.
    fresh.setAuthInfo(std::make_shared<TavrinAuthenticationInfo>());
    EXPECT_FALSE(fresh.isValid());
    EXPECT_FALSE(fresh.serializeToDictionary().contains(QStringLiteral("tavrinProfile")));
}

namespace {
namespace Op = HalvornTavrinUploaderProtocol;

TavrinAuthenticationInfoPtr loginOf(const QString& userName, const QString& password, const QString& authCode)
{
    auto login = std::make_shared<TavrinAuthenticationInfo>();
    login->setUserName(userName);
    login->setPassword(password);
    login->setAuthCode(authCode);
    return login;
}
} // namespace

// The service answers the check of Ada's remembered login; in one case Bo
// has logged in before the answer arrives. Ada's code belongs to Ada's login
// only, and Bo's login keeps its own code and status.
TEST_F(TavrinShareProfileTest, ALoginChecksAnswerLandsOnlyInTheLoginItChecked)
{
    ScriptedUploaderService service;
    service.setReply(QLatin1String(Op::flexibleAPIVersion), {QStringLiteral("A")});
    service.setReply(QLatin1String(Op::newTavrinAuthenticateUser), {QVariantMap{{QStringLiteral("authCode"), QStringLiteral("code-Ada")}}});
    service.start();
    UploaderProxy proxy(service.socketPath());
    const struct {
        const char* name;
        bool boLogsInMeanwhile;
    } cases[] = {{"answered in time", false}, {"answered after another login", true}};
    for (const auto& c : cases) {
        TavrinShareProfile profile(&proxy);
        // Starts with a password but a null code, so a code found later must come from the
        // service's answer.
        const TavrinAuthenticationInfoPtr ada = loginOf(QStringLiteral("Ada"), QStringLiteral("pw-Ada"), QString());
        profile.setAuthInfo(ada);
        // Holding the replies keeps the check pending, so the status and the second login can be
        // handled before any answer arrives.
        service.holdReplies();
        // The service is shared by both cases and its calls add up, so the wait below counts from
        // here and not from zero.
        const qsizetype callsBefore = service.calls().size();
        profile.authenticateUser();
        ASSERT_TRUE(service.waitForCalls(callsBefore + 1)) << c.name;
        // setAuthInfo had already set Authenticated; seeing Authenticating shows that the check
        // took the status back.
        EXPECT_EQ(profile.authenticationStatus(), TavrinShareProfile::Authenticating) << c.name;
        const TavrinAuthenticationInfoPtr bo = loginOf(QStringLiteral("Bo"), QString(), QStringLiteral("code-Bo"));
        if (c.boLogsInMeanwhile)
            profile.setAuthInfo(bo);
        service.release();
        ASSERT_TRUE(MainThread::waitForBackgroundWork(10000)) << c.name << ": the check has answered";

        // Both cases end the same way for different reasons: Ada's status comes from the answer,
        // Bo's from setAuthInfo, and the late answer leaves Bo's alone.
        EXPECT_EQ(profile.authenticationStatus(), TavrinShareProfile::Authenticated) << c.name;
        EXPECT_EQ(profile.authInfo(), c.boLogsInMeanwhile ? bo : ada) << c.name;
        EXPECT_EQ(profile.authInfo()->authCode(), c.boLogsInMeanwhile ? QStringLiteral("code-Bo") : QStringLiteral("code-Ada"))
            << c.name;
        // In the second case this would fail if the callback wrote code-Ada into the current login
        // instead of the one it checked.
        EXPECT_EQ(bo->authCode(), QStringLiteral("code-Bo")) << c.name;
    }
    // Two cases with one check each; a repeated or skipped request would change the count.
    EXPECT_EQ(service.operations().count(QLatin1String(Op::newTavrinAuthenticateUser)), 2);
}

TEST(AccountRecords, ProfilesDestinationsAndStrings)
{
    const TavrinProfile noVideoFlag(QVariantMap{{QStringLiteral("profileId"), QStringLiteral("1")},
                                                {QStringLiteral("supportsImageUploads"), QStringLiteral("True")},
                                                {QStringLiteral("supportsVideoUploads"), QStringLiteral("")}});
    EXPECT_EQ(noVideoFlag.supportsVideos, QStringLiteral("True"));
    EXPECT_EQ(noVideoFlag.supportsImages, QStringLiteral("False"));
    // One map gives the id under profileId and the other under id, yet both profiles have the id 1
    // and compare equal.
    EXPECT_TRUE(noVideoFlag.isEqual(TavrinProfile(QVariantMap{{QStringLiteral("id"), QStringLiteral("1")}})));
    EXPECT_EQ(noVideoFlag.description(), QStringLiteral("Tavrin Profile: <, 1>"));

    TavrinDestination described;
    described.destinationUrl = QStringLiteral("https://a.example/tavrin/rest.ashx");
    // With no description the name is cut to scheme and host; once a description is set below, it
    // takes the place of the URL.
    EXPECT_EQ(described.userFriendlyName(), QStringLiteral("https://a.example"));
    described.destinationDescription = QStringLiteral("Campus");
    EXPECT_EQ(described.userFriendlyName(), QStringLiteral("Campus"));

    // QString's own comparison treats null and empty as equal. This helper tells them apart
    // whichever side is null, while two null strings still match.
    EXPECT_TRUE(NSStringCategory::stringIsEqualToString(QString(), QString()));
    EXPECT_FALSE(NSStringCategory::stringIsEqualToString(QString(), QStringLiteral("")));
    EXPECT_FALSE(NSStringCategory::stringIsEqualToString(QStringLiteral(""), QString()));
    // Despite its name the helper decodes: %20 becomes a space, and %C3%B6 are the two UTF-8 bytes
    // of one letter, ö.
    EXPECT_EQ(NSStringCategory::urlEscapeString(QStringLiteral("Ada%20L%C3%B6")), QStringLiteral("Ada Lö"));
    // The escape %2 lacks its second hex digit, and the result is a null string instead of partly
    // decoded text.
    EXPECT_TRUE(NSStringCategory::urlEscapeString(QStringLiteral("bad%2")).isNull());
}
