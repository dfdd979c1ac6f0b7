// The account view against the real uploader service and the development
// server, whose users have profiles for videos, images, both and none.
#include "ProfileViewController.h"

#include "ProfileViewResponderProtocol.h"
#include "ShareFixture.h"
#include "TavrinPresentation.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"
#include "UploaderAuthenticationProvider.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

using namespace VorleskTavrin;

namespace {
// Stands in for the view's container and records each request as text, so a test can compare both
// content and order with one list.
class Container : public ProfileViewResponderProtocol
{
public:
    QStringList calls;
    void userDidLogout() override { calls.append(QStringLiteral("logout")); }
    void profileDidChange(const TavrinProfilePtr& profile) override
    {
        calls.append(QStringLiteral("profile ") + profile->title);
    }
    void changeDestination() override { calls.append(QStringLiteral("change")); }
};

// One row of the table: the login, the kind of media and the saved profile go in; the listed
// titles, the support header and the delegate calls are expected out.
struct AccountCase {
    const char* name;
    const char* user;
    const char* password;
    bool image;
    const char* savedProfileId; // nullptr: none saved
    QStringList listed;
    const char* supportHeader;   // nullptr: none shown
    QStringList calls;
};

class AccountViewTest : public ::testing::TestWithParam<AccountCase>
{
protected:
    void SetUp() override
    {
        TestApplication::ensure();
        // A fatal failure in SetUp makes gtest skip the test body, so a server that did not start
        // is reported once and not as a series of timeouts.
        ASSERT_TRUE(m_fixture.server().isRunning());
    }

    // Without a password: a login whose code the server no longer knows.
    static TavrinAuthenticationInfoPtr logIn(const char* user, const char* password)
    {
        if (!password) {
            auto expired = std::make_shared<TavrinAuthenticationInfo>();
            expired->setUserName(QString::fromUtf8(user));
            expired->setFullName(QString::fromUtf8(user));
            // The login looks complete to the view, so the failure appears only when the profiles
            // are requested with this code.
            expired->setAuthCode(QStringLiteral("expired-code"));
            return expired;
        }
        TavrinAuthenticationInfoPtr authInfo;
        // The synchronous login is kept off the GUI thread. The callback writes to a local
        // variable by reference, so the call has to finish before logIn returns.
        TestApplication::offGuiThread([&] {
            UploaderAuthenticationProvider::authenticationProvider().authenticateUserSynchronous(
                QString::fromUtf8(user), QString::fromUtf8(password),
                [&](const TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>&) { authInfo = answer; });
        });
        return authInfo;
    }

    static TavrinProfilePtr savedProfile(const char* id)
    {
        // Only the ID differs between cases, because that is what decides whether the view
        // considers a saved profile at all: "203" passes the check for at least 1, "0" and "-1" do
        // not.
        auto profile = std::make_shared<TavrinProfile>();
        profile->profileId = QString::fromUtf8(id);
        profile->title = QStringLiteral("Everything");
        profile->profileDescription = QStringLiteral("Videos and images");
        profile->supportsImages = QStringLiteral("True");
        profile->supportsVideos = QStringLiteral("True");
        return profile;
    }

    // gtest builds a new test object for each case, so every case gets its own fixture.
    ShareFixture m_fixture;
};

// Visible as the user would see it, on a window that is shown.
bool shown(const QWidget* widget)
{
    // A widget that findChild did not find counts as not shown. isVisibleTo asks whether the
    // widget would appear once its window is visible, so a hidden parent in between makes it
    // false.
    return widget && widget->isVisibleTo(widget->window());
}

// Ada's two video profiles keep the drop-down visible, while her single image profile hides it. A
// kept saved profile expects no delegate call, since the share profile already holds it; a
// replaced one expects the first listed title. Where no profile fits, no call is expected either
// and the header names the reason. The failed request shares its header with the account that has
// no profiles, because the view turns an error into an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountViewTest,
    ::testing::Values(
        AccountCase{"videos_listed_by_title", "Ada", "Correct-Horse-7", false, nullptr,
                    {"Everything", "Videos"}, nullptr, {"profile Everything"}},
        AccountCase{"one_for_images_hides_the_list", "Ada", "Correct-Horse-7", true, nullptr, {"Everything"},
                    nullptr, {"profile Everything"}},
        AccountCase{"saved_profile_kept", "Ada", "Correct-Horse-7", false, "203", {"Everything", "Videos"}, nullptr, {}},
        AccountCase{"saved_minus_one_replaced", "Ada", "Correct-Horse-7", false, "-1", {"Everything", "Videos"},
                    nullptr, {"profile Everything"}},
        AccountCase{"saved_zero_replaced", "Bo", "Both-Kinds-5", false, "0", {"Everything"}, nullptr,
                    {"profile Everything"}},
        AccountCase{"video_to_images_only", "Ida", "Images-Only-3", false, nullptr, {},
                    "Halvorn Tavrin cannot upload this video", {}},
        AccountCase{"image_to_images_only", "Ida", "Images-Only-3", true, nullptr, {"Images"}, nullptr,
                    {"profile Images"}},
        AccountCase{"image_to_videos_only", "Vic", "Videos-Only-4", true, nullptr, {},
                    "Halvorn Tavrin cannot upload this image.", {}},
        AccountCase{"server_lists_no_profiles", "Nils", "No-Profiles-1", false, nullptr, {},
                    "There are no profiles associated with this account.", {}},
        AccountCase{"failed_profile_request", "Nils", nullptr, false, nullptr, {},
                    "There are no profiles associated with this account.", {}}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST_P(AccountViewTest, ListsTheProfilesThatTakeTheMediaOrSaysWhyNone)
{
    const AccountCase& c = GetParam();
    TavrinShareProfile shareProfile;
    const TavrinAuthenticationInfoPtr authInfo = logIn(c.user, c.password);
    ASSERT_TRUE(authInfo);
    shareProfile.setAuthInfo(authInfo);
    // Has to be saved before the view exists, since the view compares it with the server's list as
    // soon as that arrives.
    if (c.savedProfileId)
        shareProfile.setProfile(savedProfile(c.savedProfileId));
    TavrinPresentation presentation;
    presentation.setTitle(QStringLiteral("Week 1"));
    // The kind of file added decides which support flag the view filters by.
    if (c.image)
        presentation.addImageFile(QUrl::fromLocalFile(QStringLiteral("/media/slide.png")), 160, 120);
    else
        presentation.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/media/talk.mp4")), 2000, 320, 240);
    Container container;
    // Declared after the container, share profile and presentation, so it is destroyed before
    // them; it keeps plain pointers to all three.
    ProfileViewController view(&container, &shareProfile, &presentation);
    view.show();
    auto* list = view.findChild<QComboBox*>(QStringLiteral("profilesPopUp"));
    auto* header = view.findChild<QLabel*>(QStringLiteral("supportHeader"));
    // The placeholder list is disabled, so an enabled list means the answer has arrived. The view
    // enables the list and arranges its rows in one call on the GUI thread, so the checks below
    // see the finished layout.
    ASSERT_TRUE(TestApplication::waitFor([&] { return list->isEnabled() || shown(header); }));
    QStringList listed;
    for (const TavrinProfilePtr& profile : view.supportedProfiles())
        listed.append(profile->title);
    EXPECT_EQ(listed, c.listed);
    // The list is filled even with one profile, but shown only from two up.
    EXPECT_EQ(shown(list), c.listed.size() >= 2);
    EXPECT_EQ(shown(header), c.supportHeader != nullptr);
    if (c.supportHeader) {
        EXPECT_EQ(header->text(), QString::fromUtf8(c.supportHeader));
        EXPECT_FALSE(shareProfile.profile()) << "the upload profile is cleared";
    }
    // Comparing the whole list also catches a profile reported twice or an unexpected logout.
    EXPECT_EQ(container.calls, c.calls);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("accountText"))->text(), QStringLiteral("%1 (%2)").arg(
        authInfo->fullName(), authInfo->userName()));
    // The product is left at its default in this test, and the option is shown only for Vorlesk.
    EXPECT_FALSE(shown(view.findChild<QCheckBox*>(QStringLiteral("constrainVideoSize")))) << "screen-capture host";
}

TEST(AccountView, TheVideoEditorHostShowsTheRenderOptions)
{
    TestApplication::ensure();
    ShareFixture fixture;
    TavrinShareProfile shareProfile;
    // Set before the view is built, because the product is read when the rows are arranged.
    shareProfile.setProduct(TavrinShareProfile::Vorlesk);
    TavrinAuthenticationInfoPtr authInfo;
    TestApplication::offGuiThread([&] {
        UploaderAuthenticationProvider::authenticationProvider().authenticateUserSynchronous(
            QStringLiteral("Bo"), QStringLiteral("Both-Kinds-5"),
            [&](const TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>&) { authInfo = answer; });
    });
    ASSERT_TRUE(authInfo);
    shareProfile.setAuthInfo(authInfo);
    Container container;
    // Without a presentation the view filters for video support, so this login needs at least one
    // video profile for the options to appear.
    ProfileViewController view(&container, &shareProfile);
    view.show();
    auto* constrain = view.findChild<QCheckBox*>(QStringLiteral("constrainVideoSize"));
    ASSERT_TRUE(TestApplication::waitFor([&] { return shown(constrain); }));
    EXPECT_TRUE(shown(view.findChild<QCheckBox*>(QStringLiteral("includeQuiz"))));
    // Flipping the current state guarantees a toggled signal whatever the starting value was.
    constrain->setChecked(!constrain->isChecked());
    EXPECT_EQ(shareProfile.constrainVideoSize(), constrain->isChecked());
}

TEST(AccountView, ARejectedStoredLoginIsSaidThenLogsOut)
{
    TestApplication::ensure();
    ShareFixture fixture;
    TavrinShareProfile shareProfile;
    // An empty login is enough here: the view only requires that one is present, and the rejection
    // comes from the status.
    shareProfile.setAuthInfo(std::make_shared<TavrinAuthenticationInfo>());
    // With this status the view listens for the outcome and does not request profiles.
    shareProfile.setAuthenticationStatus(TavrinShareProfile::Authenticating);
    Container container;
    ProfileViewController view(&container, &shareProfile);
    view.show();
    // The check answers on a worker thread.
    std::thread([&] { shareProfile.setAuthenticationStatus(TavrinShareProfile::NotAuthenticated); }).join();
    QMessageBox* alert = nullptr;
    // The worker has finished by now, but its change is delivered to the view through the GUI
    // thread's event loop, so the alert can only appear while events are processed here.
    ASSERT_TRUE(TestApplication::waitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                alert = box;
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("The saved username and password are no longer valid."));
    EXPECT_TRUE(container.calls.isEmpty()) << "not before the alert is dismissed";
    // accept closes the box and emits finished, the signal that the view's logout hangs on.
    alert->accept();
    EXPECT_TRUE(TestApplication::waitFor([&] { return !container.calls.isEmpty(); }));
    EXPECT_EQ(container.calls, QStringList{QStringLiteral("logout")});
}

TEST(AccountView, AHostWindowFitsTheAccountOnceItsProfilesAreIn)
{
    TestApplication::ensure();
    ShareFixture fixture;
    TavrinShareProfile shareProfile;
    TavrinAuthenticationInfoPtr authInfo;
    TestApplication::offGuiThread([&] {
        UploaderAuthenticationProvider::authenticationProvider().authenticateUserSynchronous(
            QStringLiteral("Ada"), QStringLiteral("Correct-Horse-7"),
            [&](const TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>&) { authInfo = answer; });
    });
    // Without a login the view's constructor would hit its assertion, so the test stops here.
    ASSERT_TRUE(authInfo);
    shareProfile.setAuthInfo(authInfo);
    Container container;
    // As the host's settings hold the plug-in's view: a window that grows with its content.
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    // Adding it to the layout makes the dialog its parent, and so its owner. The container and
    // share profile are declared earlier and therefore outlive it.
    auto* view = new ProfileViewController(&container, &shareProfile);
    layout->addWidget(view);
    window.show();
    auto* list = view->findChild<QComboBox*>(QStringLiteral("profilesPopUp"));
    ASSERT_TRUE(TestApplication::waitFor([&] { return list->isEnabled(); }));
    // The condition never holds, so this only processes events until the limit, giving the window
    // time to settle at its final size.
    TestApplication::waitFor([] { return false; }, 300);
    // A row shown only for a moment would have stretched the window, leaving it taller than its
    // size hint.
    EXPECT_EQ(window.height(), window.sizeHint().height()) << "no empty rows below the account";
}
