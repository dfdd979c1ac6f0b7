// The toolbar of the main windows against the real uploader service and the
// development server; its windows as real windows on a private X display.
#include "DefaultApplications.h"
#include "EndpointChangerViewController.h"
#include "LoginManager.h"
#include "LoginStoryboard.h"
#include "LoginTestServers.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "SecretServiceSession.h"
#include "ServerLoginProviderProtocol.h"
#include "ServerPresentationSubmitter.h"
#include "ServerStatusController.h"
#include "Sheet.h"
#include "TavrinPresentation.h"
#include "TavrinVideoFile.h"
#include "TestApplication.h"
#include "ToolbarViewController.h"
#include "ToolbarWindowController.h"
#include "UploaderProxy.h"
#include "XvfbServer.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QThreadPool>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <future>

namespace {

// One display serves all tests of the process, as the static pointer is set once and never
// deleted. The variables come before testApplication() because Qt chooses platform and display
// when the application object is created.
void useXvfb()
{
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(1024, 768);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testApplication();
}

// Compares pixel by pixel. Both sides are brought to one format first, since equal pictures in
// different formats need not compare equal, and the pixmap's format depends on the platform.
bool sameImage(const QIcon& icon, const QString& name)
{
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32) ==
           QImage(QStringLiteral(":/toolbar/") + name + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32);
}

// Sent to the application object, the event passes the window's filter, and holdingShiftKey() has
// changed when this returns. The filter reads the modifiers and not the key, so the press has to
// carry ShiftModifier itself.
void pressShift(bool down)
{
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                    down ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(qApp, &event);
}

// Saves the window once it is on screen, for people to look at.
void screenshot(QWidget& window, const QString& name)
{
    // windowHandle() is null until the native window exists, so it is tested first. A grab before
    // exposure could miss the content.
    processEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    // The condition never holds, so events run until the limit of 300 is used up and painting can
    // finish.
    processEventsUntil([] { return false; }, 300);
    QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
    window.screen()->grabWindow(window.winId()).save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name +
                                                     QStringLiteral(".png"));
}

// Each test gets its own window and server fixture, but the login manager, status controller and
// notification center are shared by the whole process. State that a test leaves in them reaches
// the next one unless SetUp resets it.
class ToolbarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useXvfb();
        // Logging in stores the password; without a keyring of the test's own the
        // store would ask the desktop's keyring, which waits for someone to unlock it.
        ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
        ASSERT_TRUE(m_servers.isRunning());
        // Both sets of segues are registered before a test triggers an item, because an unknown
        // segue is refused without a message.
        LoginStoryboard::registerSegues();
        ToolbarWindowController::registerSegues();
        // Login and status are reset before the window is made, since its constructor reads both
        // at once. A presenter left by an earlier test would make the item start as Log Out.
        LoginManager::shared().setLoggedInPresenter(nullptr);
        ServerStatusController::shared().setCurrentConnectionState(ServerStatus::Online);
        m_window = std::make_unique<ToolbarWindowController>(new ToolbarViewController);
        m_window->resize(480, 240);
        m_window->show();
    }

    // Runs after a failed ASSERT too, so Shift does not stay down. The window still exists here
    // and its filter sees the release.
    void TearDown() override { pressShift(false); }

    // Runs events for the whole limit, which gives the window's queued notification handlers their
    // turn.
    static void settle() { processEventsUntil([] { return false; }, 100); }

    void logInAsDemo()
    {
        // Logs in through the provider, without the sheet. The presenter and the notification are
        // separate steps here, and the window handles the notification queued, so only after
        // settle() do its item and title show the login.
        std::optional<TavrinError> error;
        LoginManager::shared().setLoggedInPresenter(
            LoginManager::shared().loginProvider().loginWithUsername(QStringLiteral("demo"), QStringLiteral("demo"),
                                                                     false, &error));
        ASSERT_TRUE(LoginManager::shared().loggedInPresenter());
        NotificationCenter::defaultCenter().post(loginNotification);
        settle();
    }

    // Finds a sheet anywhere below the window, shown or hidden, so null means that it is gone and
    // not merely out of sight.
    Sheet* openSheet() const { return m_window->findChild<Sheet*>(); }

    QString defaultServer() const
    {
        // Read from the uploader's file and not from the changer's field, so it tells what was
        // really stored. Without a readable dictionary it is an empty string.
        return PropertyList::readDictionary(FilePaths::uploaderPlistPath())
            .value_or(QVariantMap())
            .value(QStringLiteral("defaultServer"))
            .toString();
    }

    // A presentation of the logged-in presenter that waits in the uploader's queue: the server
    // answers an action the service does not know, so it never sends it. Its identifier.
    QString queuedPresentation() const
    {
        EXPECT_TRUE(m_servers.server().control(R"({"uploaderAction":{"presentationId":"*","action":"Wait"}})"));
        const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
        const QString movie = FilePaths::capturingDirectory() + QStringLiteral("/waiting.mp4");
        EXPECT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
        const QList<Profile> profiles = presenter->profiles();
        // A presenter without profiles gets the profile id -1.
        const TavrinPresentationPtr presentation = TavrinPresentation::tavrinPresentationWithTitle(
            QStringLiteral("Waiting"), QString(), profiles.isEmpty() ? QStringLiteral("-1") : profiles.first().profileId(),
            presenter->displayName());
        presentation->setStartTime(QDateTime::currentDateTimeUtc().addSecs(-5));
        presentation->insertFile(TavrinVideoFile::create(movie, TavrinFileTypeScreen, 1), 1);
        // Turns the submitter's callback into a wait. get() blocks this thread without running its
        // event loop, so the answer has to come without this thread's events. The wait also keeps
        // the promise alive until the callback has used it.
        std::promise<bool> accepted;
        ServerPresentationSubmitter(UploaderProxy::sharedProxy())
            .uploadPresentation(*presentation, *presenter, false,
                                [&](bool done, const std::optional<TavrinError>&) { accepted.set_value(done); });
        EXPECT_TRUE(accepted.get_future().get());
        const QJsonArray held = serverPresentations();
        // Exactly one on the server and one in the queue, so first() is the presentation made
        // above and not a leftover.
        EXPECT_EQ(held.size(), 1);
        EXPECT_EQ(queuedEntries().size(), 1);
        return held.first()[QStringLiteral("id")].toString();
    }

    QJsonArray serverPresentations() const
    {
        // The development server's own state shows what really reached it, whatever the uploader
        // believes. A file that is missing or does not parse gives an empty array.
        QFile state(m_servers.server().statePath() + QStringLiteral("/presentations.json"));
        state.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(state.readAll())[QStringLiteral("presentations")].toArray();
    }

    bool cancelledAtTheServer(const QString& presentationId) const
    {
        for (const QJsonValue& presentation : serverPresentations()) {
            if (presentation[QStringLiteral("id")].toString() == presentationId)
                return presentation[QStringLiteral("cancelled")].toBool();
        }
        // An identifier the server does not list counts as not cancelled, so true proves that it
        // knows the presentation as well.
        return false;
    }

    static QStringList queuedEntries()
    {
        // Hidden entries count too, so an empty list means an empty or absent directory.
        return QDir(FilePaths::queuedDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Declared before m_window and so destroyed after it: the servers still run while the window
    // goes.
    LoginTestServers m_servers;
    std::unique_ptr<ToolbarWindowController> m_window;
};

} // namespace

TEST_F(ToolbarTest, ASelfHostedUserLogsOutAtOnceWithoutASheet)
{
    EXPECT_EQ(m_window->loginToolbarItem()->text(), QStringLiteral("Log In"));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Halvorn Tavrin Recorder"));
    logInAsDemo();
    EXPECT_EQ(m_window->loginToolbarItem()->text(), QStringLiteral("Log Out"));
    EXPECT_TRUE(sameImage(m_window->loginToolbarItem()->icon(), QStringLiteral("Logout")));
    const QString name = LoginManager::shared().loggedInPresenter()->displayName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Halvorn Tavrin Recorder - ") + name);
    screenshot(*m_window, QStringLiteral("toolbar-logged-in"));

    m_window->loginToolbarItem()->trigger();
    // No settle() is needed after the click: the content controller refreshes the window itself,
    // within trigger().
    EXPECT_EQ(openSheet(), nullptr);
    EXPECT_FALSE(LoginManager::shared().loggedInPresenter());
    EXPECT_EQ(m_window->loginToolbarItem()->text(), QStringLiteral("Log In"));
    EXPECT_TRUE(sameImage(m_window->loginToolbarItem()->icon(), QStringLiteral("Login")));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Halvorn Tavrin Recorder"));

    m_window->loginToolbarItem()->trigger();
    ASSERT_NE(openSheet(), nullptr) << "nobody logged in: the login sheet opens";
}

TEST_F(ToolbarTest, TheStatusImageFollowsTheMonitor)
{
    // SetUp leaves the status Online, so with this order each step is a real change, the last one
    // back to Online.
    const std::pair<ServerStatus, const char*> cases[] = {
        {ServerStatus::Connecting, "Connecting"}, {ServerStatus::Offline, "NotConnected"}, {ServerStatus::Online, "Connected"}};
    for (const auto& [status, image] : cases) {
        ServerStatusController::shared().setCurrentConnectionState(status);
        // The window hears of the status through a queued connection, so its image is still the
        // old one until events have run.
        settle();
        EXPECT_TRUE(sameImage(m_window->statusToolbarItem()->icon(), QString::fromLatin1(image))) << image;
        EXPECT_TRUE(m_window->loginToolbarItem()->isEnabled()) << "a login of its own needs no server: " << image;
    }
}

TEST_F(ToolbarTest, PortableModeShowsTheDriveAndOnlyWhileOnline)
{
    // All six pairs of three states and two modes. The mode is an argument of statusImageName, so
    // no portable drive is needed.
    const std::tuple<ServerStatus, bool, const char*> cases[] = {
        {ServerStatus::Online, false, "Connected"},     {ServerStatus::Offline, false, "NotConnected"},
        {ServerStatus::Connecting, false, "Connecting"}, {ServerStatus::Online, true, "usbDrive"},
        {ServerStatus::Offline, true, "usbDriveDisconnected"}, {ServerStatus::Connecting, true, "usbDriveDisconnected"}};
    for (const auto& [status, portable, image] : cases)
        EXPECT_EQ(ToolbarWindowController::statusImageName(status, portable), QString::fromLatin1(image)) << image;
}

TEST_F(ToolbarTest, ABrowserLoginNeedsTheServerOnline)
{
    // The login type changes after the window was built. That works because the item is validated
    // anew, login address included, at each status change.
    ASSERT_TRUE(m_servers.server().control(R"({"loginType":"browser"})"));
    // Online comes last, so the item also has to come back after being disabled.
    for (const ServerStatus status : {ServerStatus::Connecting, ServerStatus::Offline, ServerStatus::Online}) {
        ServerStatusController::shared().setCurrentConnectionState(status);
        settle();
        EXPECT_EQ(m_window->loginToolbarItem()->isEnabled(), status == ServerStatus::Online) << int(status);
    }
}

TEST_F(ToolbarTest, TheUpdateItemShowsOnceAnUpdateIsAnnounced)
{
    EXPECT_FALSE(m_window->updateAvailableToolbarItem()->isVisible());
    // Hiding the item is not the only guard: the icon is still null, so the segue is refused when
    // asked for directly too.
    EXPECT_FALSE(m_window->shouldPerformSegue(QStringLiteral("updateAvailableSegue"), nullptr));
    NotificationCenter::defaultCenter().post(updateAvailableNotification);
    settle();
    EXPECT_TRUE(m_window->updateAvailableToolbarItem()->isVisible());
    EXPECT_EQ(m_window->updateAvailableToolbarItem()->text(), QStringLiteral("Update"));
    EXPECT_TRUE(sameImage(m_window->updateAvailableToolbarItem()->icon(), QStringLiteral("UpdateAvailable")));
    EXPECT_TRUE(m_window->shouldPerformSegue(QStringLiteral("updateAvailableSegue"), nullptr));
    screenshot(*m_window, QStringLiteral("toolbar-update"));
}

TEST_F(ToolbarTest, TheServerChangerOpensOnlyWithShift)
{
    m_window->statusToolbarItem()->trigger();
    EXPECT_EQ(openSheet(), nullptr);
    // trigger() sends no mouse event, so the flag set here is still the one shouldPerformSegue
    // reads at the click.
    pressShift(true);
    m_window->statusToolbarItem()->trigger();
    ASSERT_NE(openSheet(), nullptr);
    auto* changer = qobject_cast<EndpointChangerViewController*>(openSheet()->contentController());
    ASSERT_NE(changer, nullptr);
    EXPECT_EQ(changer->endpointTextField()->text(), defaultServer());
    screenshot(*openSheet(), QStringLiteral("server-changer"));
}

TEST_F(ToolbarTest, AnUnchangedAddressOnlyClosesAndAnEmptyOneIsRefused)
{
    logInAsDemo();
    // Something has to wait in the queue, or a wrongly emptied queue would go unnoticed below.
    const QString waiting = queuedPresentation();
    pressShift(true);
    auto* changer = qobject_cast<EndpointChangerViewController*>(
        m_window->performSegue(QStringLiteral("endpointSegue"), m_window->statusToolbarItem()));
    ASSERT_NE(changer, nullptr);
    const QString server = defaultServer();
    ASSERT_FALSE(server.isEmpty());
    // The empty address goes first because its refusal leaves the sheet open for the second try.
    changer->endpointTextField()->clear();
    // This update() acts on the address in the field, unlike the repaint that QWidget has under
    // the same name.
    changer->update();
    EXPECT_TRUE(changer->findChild<QLabel*>(QStringLiteral("refusalMessage"))->isVisible());
    EXPECT_TRUE(openSheet()->isVisible());
    changer->endpointTextField()->setText(server);
    changer->update();
    // Besides closing the sheet, this gives a logout queued by endpointChangedCompletion time to
    // run, so the check of the presenter below would notice one.
    settle();
    EXPECT_EQ(openSheet(), nullptr);
    EXPECT_EQ(defaultServer(), server);
    EXPECT_TRUE(LoginManager::shared().loggedInPresenter()) << "nothing changed, nobody logged out";
    // The queue is emptied on the pool's threads; whatever was started there has ended now.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(queuedEntries().size(), 1) << "a presentation was deleted";
    EXPECT_FALSE(cancelledAtTheServer(waiting));
    // Leaves nothing waiting for a later queuedPresentation(), which expects exactly one entry.
    UploaderProxy::sharedProxy().deleteAllPresentations();
}

TEST_F(ToolbarTest, ANewAddressChangesTheServerAndLogsOut)
{
    logInAsDemo();
    pressShift(true);
    auto* changer = qobject_cast<EndpointChangerViewController*>(
        m_window->performSegue(QStringLiteral("endpointSegue"), m_window->statusToolbarItem()));
    ASSERT_NE(changer, nullptr);
    // Addresses are compared as text: one added space makes a new server, and the stored value
    // keeps the space.
    const QString moved = defaultServer() + QStringLiteral(" ");
    changer->endpointTextField()->setText(moved);
    changer->update();
    // The completion set in prepare() only queues the logout, so it has not happened yet when
    // update() returns.
    ASSERT_TRUE(processEventsUntil([] { return !LoginManager::shared().loggedInPresenter(); }));
    EXPECT_EQ(openSheet(), nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return defaultServer() == moved; })) << "a trailing space is a new server";
    // The completion does not touch the window. The title follows from the login notification,
    // which can arrive after the presenter is gone, hence a wait of its own.
    EXPECT_TRUE(processEventsUntil([&] { return m_window->windowTitle() == QStringLiteral("Halvorn Tavrin Recorder"); }));
}

// The same server under another name, so that the cancellation, which may reach the service
// before or after the change, arrives at a server that knows the presentation either way.
TEST_F(ToolbarTest, ANewAddressLogsOutInTheBrowserAndEmptiesTheQueue)
{
    // Takes the addresses that would go to the desktop's browser and lists them in opened().
    DefaultApplications browser;
    ASSERT_TRUE(m_servers.server().control(R"({"loginType":"browser"})"));
    logInAsDemo();
    const QString waiting = queuedPresentation();
    // The flag starts out false, so a true one at the end comes from the change of server.
    ASSERT_FALSE(cancelledAtTheServer(waiting));
    pressShift(true);
    auto* changer = qobject_cast<EndpointChangerViewController*>(
        m_window->performSegue(QStringLiteral("endpointSegue"), m_window->statusToolbarItem()));
    ASSERT_NE(changer, nullptr);
    // The text must differ from the stored address, or update() would just close the sheet.
    const QString renamed = QStringLiteral("localhost:%1").arg(m_servers.server().port());
    changer->endpointTextField()->setText(renamed);
    changer->update();

    // Logout, browser, queue, cancellation and stored address finish in no fixed order, so each
    // has its own wait.
    ASSERT_TRUE(processEventsUntil([] { return !LoginManager::shared().loggedInPresenter(); }));
    EXPECT_TRUE(processEventsUntil([&] { return !browser.opened().isEmpty(); })) << "no web logout";
    const QStringList opened = browser.opened();
    // Exactly one address: logging in as demo opened none, and the web logout opens a single one.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().contains(QStringLiteral("/login?apiKey="))) << qPrintable(opened.first());
    // This ending tells the logout address from one that would start a login.
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("&logout=true"))) << qPrintable(opened.first());
    EXPECT_TRUE(processEventsUntil([&] { return queuedEntries().isEmpty(); })) << "the queue was kept";
    EXPECT_TRUE(processEventsUntil([&] { return cancelledAtTheServer(waiting); })) << "the server still expects it";
    EXPECT_TRUE(processEventsUntil([&] { return defaultServer() == renamed; }));
}

TEST_F(ToolbarTest, TheWarningShowsOnlyWhileRecordingsWait)
{
    const QDir queued(FilePaths::queuedDirectory());
    ASSERT_TRUE(QDir().mkpath(queued.path()));
    // A hidden .DS_Store does not count as a recording, and recordingsExist() also deletes it, as
    // the check after next shows.
    QFile(queued.filePath(QStringLiteral(".DS_Store"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(EndpointChangerViewController::recordingsExist());
    EXPECT_FALSE(queued.exists(QStringLiteral(".DS_Store")));
    // The warning is settled when a controller is built, so one is made before the recording
    // exists and another after it.
    EndpointChangerViewController without;
    // isHidden() is asked because the controller itself is not shown, and a child of an unshown
    // widget is never visible.
    EXPECT_TRUE(without.findChild<QLabel*>(QStringLiteral("warningMessage"))->isHidden());
    // An empty file is enough: the entry counts, not its content.
    QFile(queued.filePath(QStringLiteral("job.xml"))).open(QIODevice::WriteOnly);
    EXPECT_TRUE(EndpointChangerViewController::recordingsExist());
    EndpointChangerViewController with;
    EXPECT_FALSE(with.findChild<QLabel*>(QStringLiteral("warningMessage"))->isHidden());
    // A hidden label takes no room in the layout, so the controller with the warning has to ask
    // for more height.
    EXPECT_GT(with.sizeHint().height(), without.sizeHint().height());
    with.show();
    screenshot(with, QStringLiteral("server-changer-warning"));
    // Removed so that a later test does not count it among the queued entries.
    QFile::remove(queued.filePath(QStringLiteral("job.xml")));
}
