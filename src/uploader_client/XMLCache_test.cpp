/*
 * Exercises the offline login cache and its password hashes through their public calls, checking
 * both the answers and the raw bytes of the cache file. A typical test builds a cache on a scratch
 * folder, changes it, then opens a second cache on the same path, so that what it finds must have
 * come through the file. The remember-me tests also share the stored user defaults, which outlive
 * a single cache object and so are set or cleared explicitly. A load that succeeds returns an
 * empty optional, and one that refuses the file returns a value.
 */
#include "XMLCache.h"

#include "PasswordHashChecker.h"
#include "ScratchFolder.h"
#include "SecretServiceSession.h"
#include "UserDefaults.h"

#include <QDateTime>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {
// Only the code varies between calls, which lets a test tell which of two logins the cache kept
// last.
QVariantMap authInfo(const QString& code)
{
    return {{QStringLiteral("authCode"), code},
            {QStringLiteral("email"), QStringLiteral("ada@example.org")},
            {QStringLiteral("userDisplayName"), QStringLiteral("Ada Lovelace")}};
}

// Reads the file as it lies on disk, past the cache's own parsing. A file that cannot be opened
// gives an empty array.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class XMLCacheTest : public ::testing::Test
{
protected:
    QString cachePath() const { return m_scratch.filePath(QStringLiteral("cache/ProfileCache.xml")); }
    // A portable cache keeps codes in the file, so the tests need no secret service.
    XMLCache loadedCache(bool portable = true) const
    {
        // The result of load is dropped here. Tests that expect a refusal, or check for its
        // absence, build their cache themselves.
        XMLCache cache(cachePath(), portable);
        cache.load();
        return cache;
    }

    // GoogleTest makes a new fixture for each test, so no test sees a cache file left by another.
    ScratchFolder m_scratch;
};
} // namespace

TEST(PasswordHashChecker, HashesTheLowerCasedNameFollowedByThePassword)
{
    // The name "AB" becomes "ab" and the password "c" follows it, so the hashed text is "abc". The
    // SHA-1 case reaches the same text from "Ab". Swapping the two parts or lower-casing the
    // password as well would break logins against caches already written.
    EXPECT_EQ(PasswordHashChecker::hashPassword(QStringLiteral("c"), QStringLiteral("AB")),
              QStringLiteral("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                             "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"));
    EXPECT_EQ(PasswordHashChecker::sha1HashPassword(QStringLiteral("c"), QStringLiteral("Ab")),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(PasswordHashChecker, ValidatesCurrentLegacyAndUpperCaseHashes)
{
    const QString user = QStringLiteral("Ada");
    const QString password = QStringLiteral("Secret");
    // Each row pairs a stored hash with a typed password. The name is the same in all rows, so a
    // row fails only through its hash or its password.
    const struct {
        const char* name;
        QString stored;
        QString typed;
        bool valid;
    } cases[] = {
        {"sha-512", PasswordHashChecker::hashPassword(password, user), password, true},
        {"sha-1 of an older cache", PasswordHashChecker::sha1HashPassword(password, user), password, true},
        {"upper-case hex", PasswordHashChecker::hashPassword(password, user).toUpper(), password, true},
        {"password keeps its case", PasswordHashChecker::hashPassword(password, user), QStringLiteral("secret"), false},
        {"empty hash", QString(), password, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordHashChecker::validatePassword(c.typed, user, c.stored), c.valid) << c.name;
}

TEST_F(XMLCacheTest, LoadWithoutAFileWritesTheEmptyDocument)
{
    // The temporary cache is gone after this statement and nothing was changed through it, so the
    // file read next was written by load itself.
    loadedCache();
    const XmlElementPtr root = XmlElement::parseDocument(fileBytes(cachePath()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), QStringLiteral("tavrin"));
    EXPECT_TRUE(root->hasAttribute(QStringLiteral("version")));
    EXPECT_TRUE(root->children().empty());
}

TEST_F(XMLCacheTest, OfflineLoginFindsTheUserInAnyCaseWithTheRightPasswordOnly)
{
    // The ampersand and the quotation mark must be escaped in an XML attribute, and the mixed case
    // gives the lookups below something to ignore.
    const QString user = QStringLiteral("Ada&\"Q");
    {
        // The inner scope ends this cache before the next one loads, so the results below cannot
        // come from memory.
        XMLCache cache = loadedCache();
        cache.cacheAutenticationInfo(authInfo(QStringLiteral("code-1")), user, QStringLiteral("pw"));
        cache.updateProfiles({Profile(QStringLiteral("7"), QStringLiteral("Lectures"), QString(), QStringLiteral("True"),
                                      QStringLiteral("False"))},
                             user);
        // A second login under another spelling must update the same presenter: the code becomes
        // code-2 and the name takes the new spelling, while the profiles stored in between stay.
        cache.cacheAutenticationInfo(authInfo(QStringLiteral("code-2")), user.toLower(), QStringLiteral("pw"));
    }
    XMLCache cache = loadedCache();
    for (const QString& typed : {user.toLower(), user.toUpper()}) {
        bool exists = false;
        const auto results = cache.loginInfoFromCacheForUser(typed, QStringLiteral("pw"), &exists);
        ASSERT_TRUE(results) << qPrintable(typed);
        EXPECT_TRUE(exists);
        EXPECT_EQ(results->value(QStringLiteral("authCode")), QStringLiteral("code-2"));
        EXPECT_EQ(results->value(QStringLiteral("userDisplayName")), QStringLiteral("Ada Lovelace"));
    }
    bool exists = false;
    // A wrong password still reports that the user exists, which lets a caller tell it from an
    // unknown name.
    EXPECT_FALSE(cache.loginInfoFromCacheForUser(user, QStringLiteral("PW"), &exists));
    EXPECT_TRUE(exists);
    // The flag is still true from the call before, so the check after this one proves that an
    // unknown name resets it.
    EXPECT_FALSE(cache.loginInfoFromCacheForUser(QStringLiteral("bob"), QStringLiteral("pw"), &exists));
    EXPECT_FALSE(exists);

    const XmlElementPtr root = XmlElement::parseDocument(fileBytes(cachePath()));
    ASSERT_EQ(root->childElements(QStringLiteral("presenter")).size(), 1u) << "caching twice keeps one element";
    const XmlElementPtr element = root->childElements(QStringLiteral("presenter")).front();
    EXPECT_EQ(element->attribute(QStringLiteral("name")), user.toLower());
    // SHA-512 gives 64 bytes, written as 128 hexadecimal digits. A SHA-1 hash would have 40.
    EXPECT_EQ(element->attribute(QStringLiteral("phash")).size(), 128);
    EXPECT_EQ(cache.profilesForUserName(user)->size(), 1) << "profiles survive a new online login";
    // The closing quotation mark makes this match a password standing at the end of an attribute
    // value.
    EXPECT_FALSE(fileBytes(cachePath()).contains("pw\"")) << "no password in the file";
}

TEST_F(XMLCacheTest, LegacyHashIsUpgradedAtTheNextWriteAndAWrongPasswordChangesNothing)
{
    const QString legacy = PasswordHashChecker::sha1HashPassword(QStringLiteral("pw"), QStringLiteral("ada"));
    m_scratch.write(QStringLiteral("cache/ProfileCache.xml"),
                    "<tavrin version=\"1.0\"><presenter name=\"ada\" fullName=\"A\" email=\"a@x\" authCode=\"c\" phash=\"" +
                        legacy.toUtf8() + "\"><profileList/></presenter></tavrin>");
    // Not portable, yet the code in the file's attribute must still be honoured, as the first
    // successful login below shows.
    XMLCache cache = loadedCache(false);
    EXPECT_FALSE(cache.loginInfoFromCacheForUser(QStringLiteral("ada"), QStringLiteral("wrong"), nullptr));
    const auto results = cache.loginInfoFromCacheForUser(QStringLiteral("ada"), QStringLiteral("pw"), nullptr);
    ASSERT_TRUE(results);
    EXPECT_EQ(results->value(QStringLiteral("authCode")), QStringLiteral("c")) << "an older file's attribute is read";
    // The successful login leaves the file as it was. The new hash reaches the disk only with the
    // next change that is written.
    EXPECT_TRUE(fileBytes(cachePath()).contains(legacy.toUtf8())) << "not written yet";
    // An unrelated change is enough, because writing it puts out the presenter's new hash too. The
    // login after it shows that the same password matches the replaced hash.
    cache.setRememberMeUsername(QStringLiteral("ada"));
    EXPECT_FALSE(fileBytes(cachePath()).contains(legacy.toUtf8()));
    EXPECT_TRUE(cache.loginInfoFromCacheForUser(QStringLiteral("ada"), QStringLiteral("pw"), nullptr));
}

TEST_F(XMLCacheTest, OutsidePortableModeTheCodeNeverReachesTheFile)
{
    // Only the file is examined, so this holds with or without a secret service.
    XMLCache cache = loadedCache(false);
    cache.cacheAutenticationInfo(authInfo(QStringLiteral("secret-code")), QStringLiteral("ada"), QStringLiteral("pw"));
    const QByteArray bytes = fileBytes(cachePath());
    EXPECT_FALSE(bytes.contains("authCode"));
    EXPECT_FALSE(bytes.contains("secret-code"));
}

TEST_F(XMLCacheTest, OutsidePortableModeTheCodeComesBackFromTheSecretStore)
{
    const SecretServiceSession& secrets = SecretServiceSession::shared();
    if (!secrets.isAvailable())
        GTEST_SKIP() << "no secret service";
    // Storing and reading use separate cache objects. With the code absent from the file, the
    // secret store is the only way it can come back.
    loadedCache(false).cacheAutenticationInfo(authInfo(QStringLiteral("secret-code")), QStringLiteral("ada"),
                                              QStringLiteral("pw"));
    EXPECT_FALSE(fileBytes(cachePath()).contains("secret-code"));
    const auto results = loadedCache(false).loginInfoFromCacheForUser(QStringLiteral("ada"), QStringLiteral("pw"), nullptr);
    ASSERT_TRUE(results);
    EXPECT_EQ(results->value(QStringLiteral("authCode")), QStringLiteral("secret-code"));

    // A drive's cache naming the same user without a code of its own.
    const QString drive = m_scratch.write(QStringLiteral("drive/ProfileCache.xml"),
                                          "<tavrin version=\"1.0\"><presenter name=\"ada\" fullName=\"A\" email=\"a@x\" phash=\"" +
                                              PasswordHashChecker::hashPassword(QStringLiteral("pw"), QStringLiteral("ada")).toUtf8() +
                                              "\"><profileList/></presenter></tavrin>");
    // The user has the same name as the one whose code was just stored, so a lookup by name in the
    // secret store would find it.
    XMLCache portable(drive, true);
    ASSERT_FALSE(portable.load());
    const PresenterPtr presenter = portable.presenterForPresenterName(QStringLiteral("ada"));
    ASSERT_TRUE(presenter);
    EXPECT_TRUE(presenter->authCode().isEmpty()) << "a portable cache never reads this computer's secret store";
}

TEST_F(XMLCacheTest, TheFileIsTheOwnersAloneWhateverTheUmask)
{
    // With this mask a file created with mode 0666 would end up as 0644, readable by everyone, so
    // 0600 has to come from the cache.
    const mode_t saved = ::umask(022);
    for (const bool portable : {true, false}) {
        // Each mode must create the file anew. Otherwise the second round could pass on
        // permissions left by the first.
        QFile::remove(cachePath());
        loadedCache(portable).cacheAutenticationInfo(authInfo(QStringLiteral("c")), QStringLiteral("ada"), QStringLiteral("pw"));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(cachePath()).constData(), &status), 0);
        // The mask drops the file type and keeps the permission, set-user, set-group and sticky
        // bits.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << (portable ? "portable" : "installed");
    }
    ::umask(saved);
}

TEST_F(XMLCacheTest, WithoutAPathTheCacheLivesInMemoryAndWritesNothing)
{
    XMLCache cache(QString(), true);
    EXPECT_FALSE(cache.load());
    cache.cacheAutenticationInfo(authInfo(QStringLiteral("c")), QStringLiteral("ada"), QStringLiteral("pw"));
    EXPECT_TRUE(cache.presenterForPresenterName(QStringLiteral("ada")));
    // These are the two places where a file name joined to an empty folder could land: the root
    // and the working directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/ProfileCache.xml")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/ProfileCache.xml")));
}

TEST_F(XMLCacheTest, AnOversizedFileIsRefusedUnreadAndLeftAlone)
{
    // The document is well formed, so only its size, 17,825,809 bytes with the tags, can be the
    // reason for refusal.
    const QByteArray huge = "<tavrin>" + QByteArray(17 * 1024 * 1024, ' ') + "</tavrin>";
    m_scratch.write(QStringLiteral("cache/ProfileCache.xml"), huge);
    XMLCache cache(cachePath(), true);
    EXPECT_TRUE(cache.load());
    // A change that would normally be written. After a refused load it must not replace the file.
    cache.setRememberMeUsername(QStringLiteral("ada"));
    EXPECT_EQ(QFileInfo(cachePath()).size(), huge.size());
}

TEST_F(XMLCacheTest, AnUnreadableFileIsLeftAloneAndFindsNothing)
{
    m_scratch.write(QStringLiteral("cache/ProfileCache.xml"), "<tavrin><presenter");
    XMLCache cache(cachePath(), true);
    EXPECT_TRUE(cache.load());
    // After a failed load the login is kept neither in the file nor in memory, so the lookup below
    // finds nothing.
    cache.cacheAutenticationInfo(authInfo(QStringLiteral("c")), QStringLiteral("ada"), QStringLiteral("pw"));
    EXPECT_FALSE(cache.presenterForPresenterName(QStringLiteral("ada")));
    EXPECT_EQ(fileBytes(cachePath()), QByteArray("<tavrin><presenter"));
}

TEST_F(XMLCacheTest, RememberMeLastsFourteenDaysWhileStayingLoggedIn)
{
    // 14 days of 86,400 seconds. The limit itself still counts as remembered: an age of 1,209,600
    // passes and 1,209,601 does not.
    const qint64 fourteenDays = 1209600;
    const struct {
        const char* name;
        bool stayLoggedIn;
        qint64 age;
        bool remembered;
    } cases[] = {
        {"fresh", true, 0, true},
        {"fourteen days to the second", true, fourteenDays, true},
        {"one second later", true, fourteenDays + 1, false},
        {"not staying logged in", false, 0, false},
    };
    for (const auto& c : cases) {
        XMLCache cache = loadedCache();
        cache.setRememberMeUsername(QStringLiteral("ada"));
        UserDefaults::setObject(QStringLiteral("stayLoggedIn"), c.stayLoggedIn);
        // Set after the name is stored, so that the row's age is the one the lookup judges.
        UserDefaults::setObject(QStringLiteral("RememberMeDate"), QDateTime::currentDateTimeUtc().addSecs(-c.age));
        EXPECT_EQ(cache.rememberMeUsername(), c.remembered ? QStringLiteral("ada") : QString()) << c.name;
        // Asking for a name that no longer counts also forgets it, both the date in the defaults
        // and the entry in the file.
        if (!c.remembered) {
            EXPECT_FALSE(UserDefaults::object(QStringLiteral("RememberMeDate")).isValid()) << c.name;
            EXPECT_FALSE(fileBytes(cachePath()).contains("rememberMe")) << c.name;
        }
        // Clears the entry and the date so that the next row starts without them.
        cache.removeRememberMeInfo();
    }
}

TEST_F(XMLCacheTest, RemembersAGuestWithTheEmailAddress)
{
    // Set explicitly because an earlier test may have left it off.
    UserDefaults::setObject(QStringLiteral("stayLoggedIn"), true);
    XMLCache cache = loadedCache();
    cache.setGuestRememberMeName(QStringLiteral("Visitor"), QStringLiteral("v@example.org"));
    QString email;
    EXPECT_EQ(cache.rememberMeGuestName(&email), QStringLiteral("Visitor"));
    EXPECT_EQ(email, QStringLiteral("v@example.org"));
    cache.removeRememberMeInfo();
    // Null, not merely empty, is how a caller learns that no guest is remembered.
    EXPECT_TRUE(cache.rememberMeGuestName(&email).isNull());
}
