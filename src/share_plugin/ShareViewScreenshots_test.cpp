// Every view of the plug-in as a real window on a private X display, saved
// under build/screenshots for people to look at; no text may be cut off.
#include "DestinationSelectionViewController.h"
#include "DestinationSelectionProtocol.h"
#include "LaunchBrowserLoginViewController.h"
#include "LoginViewController.h"
#include "NoServersController.h"
#include "PluginAlert.h"
#include "ProfileViewController.h"
#include "ProfileViewResponderProtocol.h"
#include "ShareFixture.h"
#include "TavrinDestinationListProtocol.h"
#include "TavrinPresentation.h"
#include "TavrinShareEditorWindowController.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"
#include "UploaderAuthenticationProvider.h"
#include "XvfbServer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
// Each test calls this first, because the platform and display variables must be set before the
// application object exists: Qt reads them once, when that object is built.
void useXvfb()
{
    // A static local, so the first call starts the one display of the process and later calls
    // reuse it. It is never deleted and so stays up for as long as the application may draw on it.
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(1024, 768);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    TestApplication::ensure();
}

// The texts of labels and buttons that do not fit their widgets.
QStringList cutTexts(const QWidget* window)
{
    // The whole widget tree is searched, not just direct children. Each text is measured as one
    // line in its widget's own font, so a text 80 pixels wide in a label with 60 pixels of room is
    // reported.
    QStringList cut;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // Hidden labels may have no sensible size yet, and a wrapping label may well be narrower
        // than its text on one line.
        if (!label->isVisibleTo(window) || label->text().isEmpty() || label->wordWrap())
            continue;
        // The contents rectangle leaves out frame and margins, where no text is drawn.
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            cut.append(label->text());
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // Visibility is asked relative to the window, so a button on a hidden page is skipped even
        // if it was not hidden itself.
        if (!button->isVisibleTo(window) || button->text().isEmpty())
            continue;
        // Buttons are held against their full width, a looser test than the one for labels:
        // padding inside the button is not taken off.
        if (button->fontMetrics().horizontalAdvance(button->text()) > button->width())
            cut.append(button->text());
    }
    return cut;
}

// Saves the window once it is on screen; true when the picture has its size.
bool saveScreenshot(QWidget* window, const QString& name)
{
    window->show();
    // The native handle may still be null just after show, so it is checked before it is asked
    // whether the window is exposed.
    TestApplication::waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    // The condition is never true, so this runs to its limit of 300 and gives the window time to
    // finish painting after it was exposed.
    TestApplication::waitFor([] { return false; }, 300);
    // A failed expectation does not end the function, so the picture is still saved and the cut
    // text can be looked at.
    EXPECT_EQ(cutTexts(window), QStringList()) << qPrintable(name);
    QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
    // Grabbed from the screen rather than rendered from the widget, so the picture holds what the
    // display really shows.
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    // The window's size is in logical pixels and the picture's in device pixels: a 400 by 300
    // window at a ratio of 2 must give 800 by 600. A picture that cannot be saved gives false at
    // once.
    return shot.save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/share-plugin-") + name + QStringLiteral(".png")) &&
           shot.size() == window->size() * shot.devicePixelRatio();
}

// Does nothing on every callback, so no action of a view can swap it for another while its picture
// is taken.
class Container : public ProfileViewResponderProtocol, public DestinationSelectionProtocol
{
public:
    void userDidLogout() override {}
    void profileDidChange(const TavrinProfilePtr&) override {}
    void changeDestination() override {}
    void showNoServersView() override {}
    void setInitialView() override {}
};

// Answers every question before the call returns, so a view needs no server to fill its list.
class HostList : public TavrinDestinationListProtocol
{
public:
    bool canRefreshList() const override { return true; }
    void requestOAuthInformation(OAuthHandler handler) override { handler({}); }
    void getTavrinDestinations(DestinationsHandler handler) override
    {
        // The second entry has a port and no description, so the picture shows both kinds of row.
        handler({QVariantMap{{QStringLiteral("destinationUrl"), QStringLiteral("tavrin.example.edu")},
                             {QStringLiteral("description"), QStringLiteral("Example University")}},
                 QVariantMap{{QStringLiteral("destinationUrl"), QStringLiteral("media.example.org:8443")}}});
    }
    // A refresh gives the same list again.
    void forceRefreshTavrinDestinations(DestinationsHandler handler) override { getTavrinDestinations(handler); }
};

// A login the server has just accepted.
TavrinAuthenticationInfoPtr logIn(const QString& user, const QString& password)
{
    // Stays null when no login comes back, which callers have to check.
    TavrinAuthenticationInfoPtr authInfo;
    // The synchronous call is kept off the GUI thread. The lambda writes to a local by reference,
    // so the work must be done by the time this returns.
    TestApplication::offGuiThread([&] {
        UploaderAuthenticationProvider::authenticationProvider().authenticateUserSynchronous(
            user, password, [&](const TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>&) { authInfo = answer; });
    });
    return authInfo;
}

// Gives the first visible message box, in no promised order, so one alert has to be closed before
// the next is shown. Null when none is up.
QMessageBox* visibleAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}
} // namespace

TEST(ShareViewScreenshots, LoginAndServerViews)
{
    useXvfb();
    ShareFixture fixture;
    LaunchBrowserLoginViewController browser(nullptr);
    EXPECT_TRUE(saveScreenshot(&browser, QStringLiteral("browser-login")));
    LoginViewController password(nullptr);
    password.setShowCancelButton(true);
    // The address is filled in after construction; without the wait the picture could show an
    // empty field.
    EXPECT_TRUE(TestApplication::waitFor([&] { return !password.serverUrl().isEmpty(); }));
    EXPECT_TRUE(saveScreenshot(&password, QStringLiteral("password-login")));
    for (const auto& [type, name] : {std::pair{0, "no-server-offline"}, std::pair{1, "no-server-configured"}}) {
        NoServersController noServers;
        noServers.setMessageTypeAndProduct(type, TavrinShareProfile::Quimbly);
        EXPECT_TRUE(saveScreenshot(&noServers, QString::fromLatin1(name)));
    }
    TavrinShareProfile profile;
    HostList host;
    profile.setDestinationProvider(&host);
    Container container;
    // Declared last and so destroyed first, while the profile and the container it points to still
    // exist.
    DestinationSelectionViewController destinations(&profile, &container);
    destinations.setShowCancelButton(true);
    EXPECT_TRUE(saveScreenshot(&destinations, QStringLiteral("server-list")));
}

TEST(ShareViewScreenshots, AccountViewsAndAlerts)
{
    useXvfb();
    ShareFixture fixture;
    const struct {
        const char* user;
        const char* password;
        int product;
        const char* name;
    } accounts[] = {{"Ada", "Correct-Horse-7", TavrinShareProfile::Quimbly, "account-two-profiles"},
                    {"Bo", "Both-Kinds-5", TavrinShareProfile::Vorlesk, "account-video-editor"},
                    {"Ida", "Images-Only-3", TavrinShareProfile::Quimbly, "account-cannot-upload-video"},
                    {"Nils", "No-Profiles-1", TavrinShareProfile::Quimbly, "account-no-profiles"}};
    // Each account gets its own profile, presentation and view, so nothing of one login shows in
    // the next picture.
    for (const auto& account : accounts) {
        TavrinShareProfile profile;
        profile.setProduct(account.product);
        profile.setAuthInfo(logIn(QString::fromUtf8(account.user), QString::fromUtf8(account.password)));
        // Stops the test here, since the view below would otherwise be pictured without a login.
        ASSERT_TRUE(profile.authInfo()) << account.user;
        TavrinPresentation presentation;
        presentation.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/media/talk.mp4")), 2000, 320, 240);
        Container container;
        ProfileViewController view(&container, &profile, &presentation);
        view.show();
        // Loading ends in one of two ways: the list of profiles becomes usable or the support text
        // appears. Waiting for only one would time out for accounts that end in the other.
        ASSERT_TRUE(TestApplication::waitFor([&] {
            return view.findChild<QComboBox*>(QStringLiteral("profilesPopUp"))->isEnabled() ||
                   view.findChild<QLabel*>(QStringLiteral("supportHeader"))->isVisible();
        }));
        // The contents have changed since the view was first shown, so its size is worked out
        // again before texts are checked for cuts.
        view.adjustSize();
        EXPECT_TRUE(saveScreenshot(&view, QString::fromLatin1(account.name)));
    }
    // The call returns with the alert still open, which lets the next line find it.
    PluginAlert::showMessage(QStringLiteral("Authorization Failed"), QStringLiteral("<b>Wrong</b> password"),
                             {QStringLiteral("OK")}, nullptr);
    EXPECT_TRUE(saveScreenshot(visibleAlert(), QStringLiteral("alert-authorization-failed")));
    // Must be closed before the second alert, or the search could return this one again.
    visibleAlert()->close();
    PluginAlert::showMessage(QStringLiteral("Contact your Halvorn Tavrin administrator to get a new password."),
                             QStringLiteral("Halvorn Tavrin is offline and cannot process your request for a new password."),
                             {QStringLiteral("OK"), QStringLiteral("Cancel")}, nullptr);
    EXPECT_TRUE(saveScreenshot(visibleAlert(), QStringLiteral("alert-forgot-password-offline")));
    visibleAlert()->close();
}

TEST(ShareViewScreenshots, TheEditorInBothHosts)
{
    useXvfb();
    ShareFixture fixture;
    TavrinShareProfile profile;
    profile.setAuthInfo(logIn(QStringLiteral("Ada"), QStringLiteral("Correct-Horse-7")));
    TavrinPresentation presentation;
    presentation.setTitle(QStringLiteral("Week 1: Introduction"));
    presentation.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/media/talk.mp4")), 2000, 320, 240);
    {
        // The inner block destroys this editor before the product changes, so two editors never
        // share the profile and presentation.
        TavrinShareEditorWindowController editor(&presentation, &profile, {});
        editor.show();
        // Waits until the editor has loaded enough to go on; a picture taken earlier would show it
        // half filled.
        ASSERT_TRUE(TestApplication::waitFor([&] { return editor.canContinue(); }));
        EXPECT_TRUE(saveScreenshot(&editor, QStringLiteral("editor-screen-capture-host")));
    }
    profile.setProduct(TavrinShareProfile::Vorlesk);
    QMainWindow host;
    host.setWindowTitle(QStringLiteral("Video editor"));
    host.resize(800, 600);
    host.show();
    // Declared after the host window, so it is destroyed before the window it is attached to.
    TavrinShareEditorWindowController sheet(&presentation, &profile, {});
    sheet.beginSheet(&host);
    ASSERT_TRUE(TestApplication::waitFor([&] { return sheet.canContinue(); }));
    EXPECT_TRUE(saveScreenshot(&sheet, QStringLiteral("editor-video-editor-sheet")));
}
