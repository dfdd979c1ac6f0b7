// The server list against a scripted uploader service and a host's list.
#include "DestinationSelectionViewController.h"

#include "DestinationSelectionProtocol.h"
#include "FilePaths.h"
#include "Preferences.h"
#include "PropertyList.h"
#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "TavrinDestinationListProtocol.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"
#include "UploaderProxy.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace VorleskTavrin;

TEST(DestinationSameServer, ComparesHostAndPortOnly)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"https://data.example/tavrin/rest.ashx", "a.example", false},
        {"https://127.0.0.1:4430/tavrin/rest.ashx", "127.0.0.1:443", false},
        {"127.0.0.1:4430", "127.0.0.1:443", false},
        {"https://127.0.0.1:4430/tavrin/rest.ashx", "127.0.0.1:4430", true},
        {"https://A.Example/tavrin/rest.ashx", "a.example", true},
        {"https://a.example", "a.example:443", true},
        {"a.example", "", false},
    };
    // All pairs share one expectation, so the message names the pair that failed.
    for (const auto& c : cases)
        EXPECT_EQ(DestinationSelectionViewController::isSameServer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)),
                  c.same)
            << c.a << " / " << c.b;
}

namespace {
// An empty name or a null team leaves its key out altogether, so a test can describe a server
// without a team. An empty but non-null team would be stored.
QVariantMap destination(const QString& url, const QString& name = {}, const QString& team = {})
{
    QVariantMap entry{{QStringLiteral("destinationUrl"), url}};
    if (!name.isEmpty())
        entry.insert(QStringLiteral("description"), name);
    if (!team.isNull())
        entry.insert(QStringLiteral("teamId"), team);
    return entry;
}

// Calls each handler at once, within the request. The view still posts the answer to the main
// thread, so a test has to wait for the list. Refreshing is on offer only when a test fills the
// refreshed list.
class HostList : public TavrinDestinationListProtocol
{
public:
    QVariantList destinations;
    QVariantList refreshed;
    bool canRefreshList() const override { return !refreshed.isEmpty(); }
    void requestOAuthInformation(OAuthHandler handler) override { handler({}); }
    void getTavrinDestinations(DestinationsHandler handler) override { handler(destinations); }
    void forceRefreshTavrinDestinations(DestinationsHandler handler) override { handler(refreshed); }
};

// Counts the calls, so a test can tell a view switch that happened once from none or several.
class Container : public DestinationSelectionProtocol
{
public:
    int noServers = 0;
    int initialViews = 0;
    void showNoServersView() override { ++noServers; }
    void setInitialView() override { ++initialViews; }
};

class DestinationSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApplication::ensure();
        m_service.setReply(QStringLiteral("serverConnectedTo"), {QStringLiteral("127.0.0.1:4430")});
        m_service.start();
        QDir().mkpath(FilePaths::controllerDirectory());
        PropertyList::write(FilePaths::uploaderPlistPath(), QVariantMap{{QStringLiteral("teamId"), QStringLiteral("T-1")},
                                                                        {QStringLiteral("apiKey"), QStringLiteral("K")}});
        m_profile.setDestinationProvider(&m_host);
        m_profile.setAuthInfo(std::make_shared<TavrinAuthenticationInfo>());
        Preferences::saveHalvornLoginUrl(QStringLiteral("https://a.example/login"));
    }

    // The view as the container shows it, with the list built.
    std::unique_ptr<DestinationSelectionViewController> show(bool passthrough = false)
    {
        auto view = std::make_unique<DestinationSelectionViewController>(&m_profile, &m_container, &m_proxy);
        view->setPassthroughSingleServer(passthrough);
        view->show();
        // The second condition ends the wait for an empty list, which would otherwise last the
        // full two seconds. The counter belongs to the fixture and is not reset between views.
        TestApplication::waitFor([&] { return !view->destinations().isEmpty() || m_container.noServers; }, 2000);
        return view;
    }

    // Reads the texts from the table itself, so it checks what is displayed and not just the
    // view's list.
    static QStringList rows(const DestinationSelectionViewController& view)
    {
        QStringList names;
        auto* table = view.findChild<QListWidget*>(QStringLiteral("tableView"));
        for (int row = 0; row < table->count(); ++row)
            names.append(table->item(row)->text());
        return names;
    }

    // Sets the current row, which is what selectEndpoint() and removeEndpoint() read.
    static void choose(DestinationSelectionViewController& view, int row)
    {
        view.findChild<QListWidget*>(QStringLiteral("tableView"))->setCurrentRow(row);
    }

    // Gives one element for each matching call, in order, so value(0) is the first call's
    // arguments. The QVariant wrapper matters: appending a bare list would join its items to the
    // result instead of adding one element.
    QVariantList callsOf(const QString& operation) const
    {
        QVariantList arguments;
        for (const auto& call : m_service.calls())
            if (call.operation == operation)
                arguments.append(QVariant(call.arguments));
        return arguments;
    }

    // Reads the file anew each time, so it sees what was really written. An unreadable file gives
    // an invalid value.
    static QVariant teamId()
    {
        return PropertyList::readDictionary(FilePaths::uploaderPlistPath()).value_or(QVariantMap()).value(QStringLiteral("teamId"));
    }

    // Members are built in this order and destroyed in reverse: the proxy needs the service's
    // socket path, and the profile needs the proxy.
    ScratchFolder m_scratch;
    ScriptedUploaderService m_service;
    UploaderProxy m_proxy{m_service.socketPath()};
    HostList m_host;
    Container m_container;
    TavrinShareProfile m_profile{&m_proxy};
};
} // namespace

TEST_F(DestinationSelectionTest, ListsTheHostsServersAndTheUniqueSavedOnesByName)
{
    m_host.destinations = {destination(QStringLiteral("b.example"), QStringLiteral("beta")),
                           destination(QStringLiteral("c.example"), QStringLiteral("Gamma"))};
    m_profile.setTavrinServers({destination(QStringLiteral("https://b.example"), QStringLiteral("saved beta")),
                                destination(QStringLiteral("a.example"), QStringLiteral("Alpha"))});
    const auto view = show();
    EXPECT_EQ(rows(*view), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")}));
    // The merge goes into the view's own list; the profile still holds just the host's two
    // servers.
    EXPECT_EQ(m_profile.destinations().size(), 2);
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("refreshButton"))->isEnabled());
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("selectButton"))->isEnabled()) << "no row chosen";
}

TEST_F(DestinationSelectionTest, NoServerAtAllAsksForTheNoServerView)
{
    const auto view = show();
    EXPECT_EQ(m_container.noServers, 1);
}

TEST_F(DestinationSelectionTest, OneServerWithPassThroughIsChosenAtOnce)
{
    m_host.destinations = {destination(QStringLiteral("a.example"), {}, QStringLiteral("T-2"))};
    // Without pass-through a single server is only listed, and the user still has to choose it.
    const auto listed = show(false);
    EXPECT_EQ(rows(*listed).size(), 1);
    EXPECT_EQ(m_container.initialViews, 0);
    // The list is filled and its only row chosen within one posted call, so the choice is already
    // made when show() returns.
    const auto chosen = show(true);
    EXPECT_EQ(m_container.initialViews, 1);
    ASSERT_TRUE(m_profile.currentDestination());
    EXPECT_EQ(m_profile.currentDestination()->destinationUrl, QStringLiteral("a.example"));
    EXPECT_EQ(callsOf(QStringLiteral("changeServerUrl")).value(0).toList(),
              (QVariantList{QStringLiteral("a.example"), false}));
    // The entry's own team has replaced the T-1 written in SetUp().
    EXPECT_EQ(teamId(), QStringLiteral("T-2"));
}

TEST_F(DestinationSelectionTest, TheSameServerKeepsTheLoginAnotherForgetsIt)
{
    m_host.destinations = {destination(QStringLiteral("a.example"), QStringLiteral("A")),
                           destination(QStringLiteral("b.example"), QStringLiteral("B"))};
    // Makes a.example the server in use, so that choosing row 0 changes nothing and choosing row 1
    // does.
    m_profile.setCurrentDestination(std::make_shared<TavrinDestination>(destination(QStringLiteral("a.example"))));
    auto view = show();
    choose(*view, 0);
    view->selectEndpoint();
    EXPECT_TRUE(m_profile.authInfo());
    EXPECT_EQ(teamId(), QStringLiteral("T-1")) << "a server without a team leaves the team as it was";
    // A view hides its table once a server is chosen, so the second choice is made in a new one.
    view = show();
    choose(*view, 1);
    view->selectEndpoint();
    EXPECT_FALSE(m_profile.authInfo());
    EXPECT_EQ(m_profile.currentDestination()->destinationUrl, QStringLiteral("b.example"));
    // Looks in the preferences file itself, since the login URL is stored apart from the profile's
    // authentication info.
    const auto stored = PropertyList::readDictionary(Preferences::prefsFilePath()).value_or(QVariantMap());
    EXPECT_FALSE(stored.contains(QStringLiteral("halvornLoginUrl")));
    // Both choices lead on to the initial view, whether or not the login was kept.
    EXPECT_EQ(m_container.initialViews, 2);
}

TEST_F(DestinationSelectionTest, RemovingAServerOnAnotherPortLeavesTheConnectedOne)
{
    // Three servers on one machine that differ only by port; the service is connected to the one
    // on 4430, which is B.
    m_profile.setTavrinServers({destination(QStringLiteral("https://127.0.0.1:443/tavrin/rest.ashx"), QStringLiteral("A")),
                                destination(QStringLiteral("https://127.0.0.1:4430/tavrin/rest.ashx"), QStringLiteral("B")),
                                destination(QStringLiteral("https://127.0.0.1:5000/tavrin/rest.ashx"), QStringLiteral("C"))});
    const auto view = show();
    choose(*view, 0);
    view->removeEndpoint();
    EXPECT_TRUE(callsOf(QStringLiteral("changeServerUrl")).isEmpty()) << "127.0.0.1:4430 is not 127.0.0.1:443";
    EXPECT_TRUE(m_profile.authInfo());
    EXPECT_EQ(rows(*view), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(m_profile.tavrinServers().size(), 2);

    // The rows stay aligned with their servers: the first row is now the connected one.
    choose(*view, 0);
    // Row 0 is now B. If the list and the table had drifted apart, this would remove another
    // server and the service would not be told.
    view->removeEndpoint();
    // The first removal sent no change, so the first recorded call belongs to this one.
    const QVariantList change = callsOf(QStringLiteral("changeServerUrl")).value(0).toList();
    ASSERT_EQ(change.size(), 2);
    EXPECT_EQ(change.at(0), QVariant(QStringLiteral(""))) << "no server: an empty address, not none";
    EXPECT_FALSE(change.at(1).toBool()) << "certificates checked";
    EXPECT_FALSE(m_profile.authInfo());
    EXPECT_EQ(teamId(), QStringLiteral(""));
    EXPECT_EQ(rows(*view), QStringList{QStringLiteral("C")});
    struct stat status{};
    ASSERT_EQ(::stat(QFile::encodeName(FilePaths::uploaderPlistPath()).constData(), &status), 0);
    // The mask drops the file type bits and leaves the permissions to compare.
    EXPECT_EQ(status.st_mode & 07777, 0664u);
    // Only the team was replaced; the rest of the dictionary was written back.
    EXPECT_EQ(PropertyList::readDictionary(FilePaths::uploaderPlistPath())->value(QStringLiteral("apiKey")),
              QStringLiteral("K"));
}

TEST_F(DestinationSelectionTest, RefreshAsksTheHostAgain)
{
    m_host.destinations = {destination(QStringLiteral("a.example"), QStringLiteral("A"))};
    // Holds a.example again beside a new server, so that adding the answer to the old list would
    // give three entries and replacing it gives two.
    m_host.refreshed = {destination(QStringLiteral("a.example"), QStringLiteral("A")),
                        destination(QStringLiteral("n.example"), QStringLiteral("New"))};
    const auto view = show();
    EXPECT_TRUE(view->findChild<QPushButton*>(QStringLiteral("refreshButton"))->isEnabled());
    view->refreshServers();
    // The refreshed list arrives through a posted call, so the rows are not there yet when
    // refreshServers() returns.
    EXPECT_TRUE(TestApplication::waitFor([&] { return rows(*view).size() == 2; }, 2000));
    EXPECT_EQ(m_profile.destinations().size(), 2);
}
