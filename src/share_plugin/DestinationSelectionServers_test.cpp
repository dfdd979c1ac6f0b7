// The server list with two development servers as the host's destinations
// and the real uploader service switching between them; the service trusts
// both through one authority file holding both certificates.
#include "DestinationSelectionViewController.h"

#include "DestinationSelectionProtocol.h"
#include "FilePaths.h"
#include "Preferences.h"
#include "PropertyList.h"
#include "ShareFixture.h"
#include "TavrinDestination.h"
#include "TavrinDestinationListProtocol.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"
#include "UploaderAuthenticationProvider.h"
#include "UploaderProxy.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace VorleskTavrin;

namespace {
// Answers within the call itself, from a list the test fills in. Nothing the view does changes
// that list, so a removed server is still offered to the next view.
class HostList : public TavrinDestinationListProtocol
{
public:
    QVariantList destinations;
    bool canRefreshList() const override { return false; }
    void requestOAuthInformation(OAuthHandler handler) override { handler({}); }
    void getTavrinDestinations(DestinationsHandler handler) override { handler(destinations); }
    void forceRefreshTavrinDestinations(DestinationsHandler handler) override { handler(destinations); }
};

// Counts the returns to the initial view, by which the test tells that each selection went
// through.
class Container : public DestinationSelectionProtocol
{
public:
    int initialViews = 0;
    void showNoServersView() override {}
    void setInitialView() override { ++initialViews; }
};

// A file that cannot be opened gives an empty array.
QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Starts two servers and a fixture connected to the first, then lets each test choose or remove
// rows and look at the results in the profile, the service and the files on disk.
class TwoServersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApplication::ensure();
        ASSERT_TRUE(m_other.isRunning());
        ASSERT_TRUE(m_fixture.server().isRunning());
        // The service reads the authority file when it first connects, after this.
        QFile authorities(m_authorityFile);
        ASSERT_TRUE(authorities.open(QIODevice::WriteOnly));
        // PEM certificates can simply be joined end to end in one file.
        authorities.write(contents(m_fixture.server().certificatePath()) + contents(m_other.certificatePath()));
        authorities.close();
        // The addresses are known once the servers run, so the list is filled here. Its order
        // matters to act: row 0 is Alpha, row 1 is Beta.
        m_host.destinations = {entry(m_fixture.server().address(), "Alpha", "TEAM-A"),
                               entry(m_other.address(), "Beta", "TEAM-B")};
        m_profile.setDestinationProvider(&m_host);
    }

    static QVariantMap entry(const QString& address, const char* name, const char* team)
    {
        return {{QStringLiteral("destinationUrl"), address},
                {QStringLiteral("description"), QString::fromUtf8(name)},
                {QStringLiteral("teamId"), QString::fromUtf8(team)}};
    }

    // Chooses or removes the row in a server list as the container shows it.
    void act(int row, bool remove)
    {
        // A new view for each action, so what carries over from one to the next is in the profile,
        // the service and the files, not in the widget.
        DestinationSelectionViewController view(&m_profile, &m_container);
        view.show();
        // The row can be set only once the list is filled. A failed assertion here leaves act, not
        // the test that called it.
        ASSERT_TRUE(TestApplication::waitFor([&] { return view.destinations().size() == 2; }));
        view.findChild<QListWidget*>(QStringLiteral("tableView"))->setCurrentRow(row);
        if (remove)
            view.removeEndpoint();
        else
            view.selectEndpoint();
    }

    void logInOnTheConnectedServer()
    {
        TavrinAuthenticationInfoPtr authInfo;
        // The call blocks until the server answers, so it is kept off the GUI thread. The answer
        // lands in authInfo by reference, which is read once offGuiThread returns; a failed login
        // can leave it null, which the tests check afterwards.
        TestApplication::offGuiThread([&] {
            UploaderAuthenticationProvider::authenticationProvider().authenticateUserSynchronous(
                QStringLiteral("Ada"), QStringLiteral("Correct-Horse-7"),
                [&](const TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>&) { authInfo = answer; });
        });
        m_profile.setAuthInfo(authInfo);
        // Stored so that loginAddressRemembered has something to find, and a change of server
        // something to clear.
        Preferences::saveHalvornLoginUrl(QStringLiteral("https://remembered.example/login"));
    }

    // Asks the service itself, so a profile that merely names another server does not pass for a
    // connection.
    static QString connectedServer() { return UploaderProxy::sharedProxy().serverConnectedTo(); }

    static QVariantMap configuration()
    {
        // A missing or unreadable file looks like an empty dictionary, so the checks on its values
        // fail instead of crashing.
        return PropertyList::readDictionary(FilePaths::uploaderPlistPath()).value_or(QVariantMap());
    }

    static bool loginAddressRemembered()
    {
        // Looks for the key in the file on disk instead of asking Preferences, to see what was
        // really stored.
        return PropertyList::readDictionary(Preferences::prefsFilePath())
            .value_or(QVariantMap())
            .contains(QStringLiteral("halvornLoginUrl"));
    }

    // Readable as a dictionary by the service and the recording group.
    static void expectSharedConfiguration()
    {
        struct stat status{};
        ASSERT_EQ(::stat(QFile::encodeName(FilePaths::uploaderPlistPath()).constData(), &status), 0);
        // The mask drops the file type and keeps the permission and special bits. 0664 lets owner
        // and group read and write and others read; an extra bit such as setgid would fail the
        // test.
        EXPECT_EQ(status.st_mode & 07777, 0664u);
        EXPECT_FALSE(configuration().value(QStringLiteral("apiKey")).toString().isEmpty());
    }

    // The order of these members matters: the folder comes before the path made from it, and the
    // path before the fixture that takes it. The profile keeps a pointer to m_host and is declared
    // after it, so it is destroyed first.
    DevServerProcess m_other;
    QTemporaryDir m_authorities;
    QString m_authorityFile = m_authorities.filePath(QStringLiteral("both.pem"));
    ShareFixture m_fixture{{}, m_authorityFile};
    HostList m_host;
    Container m_container;
    TavrinShareProfile m_profile;
};
} // namespace

TEST_F(TwoServersTest, TheSameServerKeepsTheLoginAnotherClearsItAndRemovingTheConnectedOneLeavesNone)
{
    const QString alpha = m_fixture.server().address();
    const QString beta = m_other.address();
    // The rest builds on this start: the service is already connected to Alpha, so choosing row 0
    // is no change of server.
    ASSERT_TRUE(DestinationSelectionViewController::isSameServer(connectedServer(), alpha)) << qPrintable(connectedServer());
    logInOnTheConnectedServer();
    ASSERT_TRUE(m_profile.authInfo());
    // The profile has to name Alpha as its destination too, as it would after an earlier choice.
    m_profile.setCurrentDestination(std::make_shared<TavrinDestination>(m_host.destinations.first().toMap()));

    act(0, false);
    EXPECT_TRUE(m_profile.authInfo()) << "the same server keeps the login";
    EXPECT_TRUE(loginAddressRemembered());
    EXPECT_TRUE(DestinationSelectionViewController::isSameServer(connectedServer(), alpha));
    EXPECT_EQ(configuration().value(QStringLiteral("teamId")), QStringLiteral("TEAM-A"));
    expectSharedConfiguration();

    // Choosing the other server has to drop both the login and the remembered address, since they
    // belong to Alpha.
    act(1, false);
    EXPECT_FALSE(m_profile.authInfo()) << "another server clears the login";
    EXPECT_FALSE(loginAddressRemembered());
    EXPECT_TRUE(DestinationSelectionViewController::isSameServer(connectedServer(), beta)) << qPrintable(connectedServer());
    EXPECT_TRUE(UploaderProxy::sharedProxy().isConnected()) << "the service trusts the second server too";
    EXPECT_EQ(configuration().value(QStringLiteral("teamId")), QStringLiteral("TEAM-B"));
    // A new login gives the removals below something to keep or to clear.
    logInOnTheConnectedServer();
    EXPECT_TRUE(m_profile.authInfo()) << "the second server logs the user in";
    // One for each of the two selections so far.
    EXPECT_EQ(m_container.initialViews, 2);

    // The two servers differ only by port: removing the other one leaves this one.
    act(0, true);
    EXPECT_TRUE(DestinationSelectionViewController::isSameServer(connectedServer(), beta));
    EXPECT_TRUE(m_profile.authInfo());

    // Row 1 is still Beta, because the host's list was not shortened by the removal before.
    act(1, true);
    EXPECT_TRUE(connectedServer().isEmpty()) << qPrintable(connectedServer());
    EXPECT_FALSE(UploaderProxy::sharedProxy().isConnected());
    EXPECT_FALSE(m_profile.authInfo());
    EXPECT_FALSE(loginAddressRemembered());
    EXPECT_EQ(configuration().value(QStringLiteral("teamId")), QStringLiteral(""));
    // Removing the server empties the team, but the file, its mode and its apiKey have to remain.
    expectSharedConfiguration();
}
