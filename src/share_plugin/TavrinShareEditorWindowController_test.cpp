// The share editor offscreen, with no uploader service: its own rules only.
#include "TavrinShareEditorWindowController.h"

#include "LengthAndCharacterFormatter.h"
#include "PluginNotifier.h"
#include "ScratchFolder.h"
#include "TavrinPresentation.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
// One row of the rule for Continue: what the presentation holds, what the upload profile accepts
// and how the login stands, with the answer expected.
struct ContinueCase {
    const char* name;
    const char* title;
    const char* profileTitle; // nullptr: no upload profile
    // Kept as text, as the upload profile stores it; the rows expect "True", "YES" and "1" to
    // count as yes and "False" as no.
    const char* supportsImages;
    const char* supportsVideos;
    bool images;
    bool videos;
    bool canContinue;
    // "accepted", "being checked" (a remembered login), "rejected" or "none".
    const char* login = "accepted";
};

class EditorContinueRuleTest : public ::testing::TestWithParam<ContinueCase>
{
};

// A row that expects a refusal breaks one condition and meets the others, so its failure points at
// that condition. both_need_both also pins down the counting: one image beside one video must
// still count as having a video. Rows that leave out the last value run with an accepted login.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorContinueRuleTest,
    ::testing::Values(ContinueCase{"video_to_video_profile", "Week 1", "Videos", "False", "True", false, true, true},
                      ContinueCase{"no_title", "", "Videos", "True", "True", false, true, false},
                      ContinueCase{"no_profile", "Week 1", nullptr, "", "", false, true, false},
                      ContinueCase{"select_a_profile", "Week 1", "Select a profile", "True", "True", false, true, false},
                      ContinueCase{"image_to_video_profile", "Week 1", "Videos", "False", "True", true, false, false},
                      ContinueCase{"image_to_image_profile", "Week 1", "Images", "True", "False", true, false, true},
                      ContinueCase{"both_need_both", "Week 1", "Images", "True", "False", true, true, false},
                      ContinueCase{"both_to_both", "Week 1", "Everything", "True", "True", true, true, true},
                      ContinueCase{"flags_as_yes", "Week 1", "Everything", "YES", "1", true, true, true},
                      ContinueCase{"stored_login_being_checked", "Week 1", "Videos", "False", "True", false, true, false,
                                   "being checked"},
                      ContinueCase{"stored_login_rejected", "Week 1", "Videos", "False", "True", false, true, false,
                                   "rejected"},
                      ContinueCase{"not_logged_in", "Week 1", "Videos", "False", "True", false, true, false, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the rule twice, by a direct call and by the state of the button, so a right answer that
// does not reach the button fails as well.
TEST_P(EditorContinueRuleTest, ContinuesOnlyWhenTheShareCanGoAhead)
{
    TestApplication::ensure();
    ScratchFolder scratch;
    const ContinueCase& c = GetParam();
    TavrinPresentation presentation;
    presentation.setTitle(QString::fromUtf8(c.title));
    if (c.images)
        presentation.addImageFile(QUrl::fromLocalFile(QStringLiteral("/media/slide.png")), 160, 120);
    if (c.videos)
        presentation.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/media/talk.mp4")), 2000, 320, 240);
    TavrinShareProfile profile;
    // A null title leaves the share profile without an upload profile, which is a case of its own
    // and not the same as an empty title.
    if (c.profileTitle) {
        auto uploadProfile = std::make_shared<TavrinProfile>();
        uploadProfile->profileId = QStringLiteral("201");
        uploadProfile->title = QString::fromUtf8(c.profileTitle);
        uploadProfile->supportsImages = QString::fromUtf8(c.supportsImages);
        uploadProfile->supportsVideos = QString::fromUtf8(c.supportsVideos);
        profile.setProfile(uploadProfile);
    }
    const QString login = QString::fromUtf8(c.login);
    if (login != QLatin1String("none")) {
        auto authInfo = std::make_shared<TavrinAuthenticationInfo>();
        authInfo->setUserName(QStringLiteral("Ada"));
        // A login that is being checked or was rejected has a user name but no code.
        authInfo->setAuthCode(login == QLatin1String("accepted") ? QStringLiteral("code-1") : QString());
        profile.setAuthInfo(authInfo);
    }
    // Accepted rows set no status: they rest on the code given above.
    if (login == QLatin1String("being checked"))
        profile.setAuthenticationStatus(TavrinShareProfile::Authenticating);
    else if (login == QLatin1String("rejected"))
        profile.setAuthenticationStatus(TavrinShareProfile::NotAuthenticated);
    // Declared after the presentation and the profile, so it is destroyed before them; it holds
    // plain pointers to both.
    TavrinShareEditorWindowController editor(&presentation, &profile, {});
    EXPECT_EQ(editor.canContinue(), c.canContinue);
    // The constructor leaves the button disabled, so this notification is what brings it to the
    // rule's answer. The next line relies on it being handled before post() returns.
    PluginNotifier::defaultCenter().post(QStringLiteral("refreshSubmitButton"));
    EXPECT_EQ(editor.findChild<QPushButton*>(QStringLiteral("ibContinueButton"))->isEnabled(), c.canContinue);
}

class EditorWindowTest : public ::testing::Test
{
protected:
    // Gives the tests a title and one video but no login or upload profile: enough to open the
    // window, not enough to enable Continue.
    void SetUp() override
    {
        TestApplication::ensure();
        m_presentation.setTitle(QStringLiteral("Week 1"));
        m_presentation.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/media/talk.mp4")), 2000, 320, 240);
    }

    // Declared first, so it is destroyed after the presentation and the profile.
    ScratchFolder m_scratch;
    TavrinPresentation m_presentation;
    TavrinShareProfile m_profile;
};
} // namespace

TEST_F(EditorWindowTest, ClosingTheWindowCancels)
{
    TavrinShareEditorWindowController editor(&m_presentation, &m_profile, {});
    // -1 is neither of the two codes, so a finished() that does not come fails the test.
    int code = -1;
    QObject::connect(&editor, &QDialog::finished, [&](int result) { code = result; });
    editor.open();
    // Closing a QDialog rejects it, and rejecting ends in done() with 0, the value of cancelCode.
    editor.close();
    EXPECT_EQ(code, TavrinShareEditorWindowController::cancelCode);
}

TEST_F(EditorWindowTest, CancelAndSelectDestinationNotificationsEndTheWindow)
{
    for (const auto& [name, expected] : {std::pair{"cancelButtonPressed", 0}, std::pair{"selectDestination", 1}}) {
        // Made anew in each pass and destroyed at its end, so one editor at a time answers the
        // notification.
        TavrinShareEditorWindowController editor(&m_presentation, &m_profile, {});
        int code = -1;
        QObject::connect(&editor, &QDialog::finished, [&](int result) { code = result; });
        editor.open();
        // The fixture has no login, so code 1 here comes from the notification alone and not from
        // an enabled button.
        PluginNotifier::defaultCenter().post(QString::fromLatin1(name));
        EXPECT_EQ(code, expected) << name;
    }
}

TEST_F(EditorWindowTest, AModalSessionAnswersTheCodeItEndedWith)
{
    for (const auto& [name, expected] : {std::pair{"selectDestination", 1}, std::pair{"cancelButtonPressed", 0}}) {
        TavrinShareEditorWindowController editor(&m_presentation, &m_profile, {});
        bool wasModal = false;
        // showWindowModally() blocks, so the notification has to come from inside its event loop;
        // the zero timer fires once that loop runs. The flag is read before the post, as the post
        // ends the session.
        QTimer::singleShot(0, &editor, [&, name = name] {
            wasModal = editor.isShowingModally();
            PluginNotifier::defaultCenter().post(QString::fromLatin1(name));
        });
        EXPECT_EQ(editor.showWindowModally(), expected) << name;
        EXPECT_EQ(editor.modalCode(), expected) << name;
        EXPECT_TRUE(wasModal) << name;
        // The flag must be down again once the call has returned, while the code stays readable.
        EXPECT_FALSE(editor.isShowingModally()) << name;
    }
}

TEST_F(EditorWindowTest, TheFormatterTakes250UnitsAndRefusesThe251st)
{
    TavrinShareEditorWindowController editor(&m_presentation, &m_profile, {});
    // Exactly the limit the constructor sets; one more unit below goes over it.
    QString text(250, u'x');
    int position = 0;
    EXPECT_EQ(editor.maxLengthFormatter()->validate(text, position), QValidator::Acceptable);
    text.append(u'x');
    // Invalid rather than Intermediate matters: a QLineEdit refuses input that its validator calls
    // invalid, but lets intermediate text stand.
    EXPECT_EQ(editor.maxLengthFormatter()->validate(text, position), QValidator::Invalid);
}

TEST_F(EditorWindowTest, ThePresentationBoxShownTwiceResizesOnceAndKeepsTheTopEdge)
{
    TavrinShareEditorWindowController editor(&m_presentation, &m_profile, {});
    // Shown first, so that the heights compared below come from a laid-out window.
    editor.show();
    auto* box = editor.findChild<QGroupBox*>(QStringLiteral("ibPresentationBox"));
    const QRect shown = editor.geometry();
    // The login view needs no title or description, so the box goes and the window shrinks by it.
    PluginNotifier::defaultCenter().post(QStringLiteral("JXLoginViewDidBecomeVisibleNotification"));
    EXPECT_TRUE(box->isHidden());
    const QRect hidden = editor.geometry();
    EXPECT_LT(hidden.height(), shown.height());
    EXPECT_EQ(hidden.top(), shown.top());
    EXPECT_FALSE(editor.findChild<QPushButton*>(QStringLiteral("ibContinueButton"))->isEnabled());
    PluginNotifier::defaultCenter().post(QStringLiteral("JXProfileViewDidBecomeVisibleNotification"));
    // The second post finds the box shown already. If it resized again, the window would end up
    // taller than at the start and the height check below would fail.
    PluginNotifier::defaultCenter().post(QStringLiteral("JXProfileViewDidBecomeVisibleNotification"));
    EXPECT_FALSE(box->isHidden());
    EXPECT_EQ(editor.geometry().height(), shown.height());
    EXPECT_EQ(editor.geometry().top(), shown.top());
}

TEST_F(EditorWindowTest, TheContinueButtonFollowsALoginCheckAnsweredOnAWorkerThread)
{
    auto uploadProfile = std::make_shared<TavrinProfile>();
    uploadProfile->profileId = QStringLiteral("201");
    uploadProfile->title = QStringLiteral("Videos");
    uploadProfile->supportsVideos = QStringLiteral("True");
    m_profile.setProfile(uploadProfile);
    // A login without a code and a check under way, so Continue has to start disabled. The upload
    // profile says nothing of images, which is not asked about as the fixture holds one video.
    m_profile.setAuthInfo(std::make_shared<TavrinAuthenticationInfo>());
    m_profile.setAuthenticationStatus(TavrinShareProfile::Authenticating);
    TavrinShareEditorWindowController editor(&m_presentation, &m_profile, {});
    auto* button = editor.findChild<QPushButton*>(QStringLiteral("ibContinueButton"));
    ASSERT_FALSE(button->isEnabled());
    // Goes through both answers on the same editor: the first must enable the button, the second
    // must disable it again.
    for (const auto [status, enabled] : {std::pair{TavrinShareProfile::Authenticated, true},
                                         std::pair{TavrinShareProfile::NotAuthenticated, false}}) {
        // Joined at once, so by the next line the status is set and the signal's call is waiting
        // in the editor's queue.
        std::thread([&, status = status] { m_profile.setAuthenticationStatus(status); }).join();
        // Only the calls queued for the editor: no timer, and the embedded views stay as they are.
        QCoreApplication::sendPostedEvents(&editor, QEvent::MetaCall);
        EXPECT_EQ(button->isEnabled(), enabled) << "status " << status;
    }
    // An active timer among the editor's children would mean that the button is refreshed by
    // asking again and again.
    for (const QTimer* timer : editor.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << "told, not polling: " << timer->objectName().toStdString();
}

// The video editor's sheet is a dialog of the host's window, as the window
// manager keeps such dialogs above their window, opened over its middle.
TEST_F(EditorWindowTest, TheSheetIsADialogOfTheHostsWindowCentredOnIt)
{
    QWidget hostWindow;
    hostWindow.setGeometry(100, 80, 900, 700);
    // An inner widget is passed on purpose: the sheet has to find the window around it by itself.
    auto* inner = new QWidget(&hostWindow);
    hostWindow.show();
    // Made on the heap because beginSheet() makes the host window its parent, and a parent deletes
    // its children; the test deletes it before the host window goes.
    auto* editor = new TavrinShareEditorWindowController(&m_presentation, &m_profile, {});
    editor->beginSheet(inner);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), &hostWindow);
    EXPECT_EQ(editor->windowType(), Qt::Dialog);
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    // The native window exists once the dialog is shown; without it the next line would read
    // through null.
    ASSERT_TRUE(editor->windowHandle());
    EXPECT_EQ(editor->windowHandle()->transientParent(), hostWindow.windowHandle());
    // Within the rounding of two centres and the layout's last pixels.
    const QPoint offset = editor->frameGeometry().center() - hostWindow.frameGeometry().center();
    // Four pixels either way are allowed on both axes.
    EXPECT_LE(std::abs(offset.x()), 4) << offset.x() << "," << offset.y();
    EXPECT_LE(std::abs(offset.y()), 4) << offset.x() << "," << offset.y();
    delete editor;
}
