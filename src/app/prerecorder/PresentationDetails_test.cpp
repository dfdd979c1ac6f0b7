/*
 * Exercises the presentation form by calling its slots and reading its getters, without simulated
 * clicks. Form logs a presenter in, hands the form a presentation and a counted login address,
 * shows it, and logs out again at the end. The cases then compare row heights, menu texts, the
 * presentation's values and the answers given to the completion. The portable-mode check runs in a
 * second copy of the program, because that mode depends on where the program lies.
 */
#include "LoginManager.h"
#include "PreRecorderApplication.h"
#include "Presenter.h"
#include "PresentationDetailsViewController.h"
#include "NotificationCenter.h"
#include "Profile.h"
#include "TavrinCaptions.h"
#include "TavrinFolder.h"

#include "USBRecorderManager.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

Profile profile(const QString& id, const QString& title)
{
    return Profile(id, title, {}, QStringLiteral("false"), QStringLiteral("true"));
}

// A form as the pre-recorder shows it, on a fresh presentation. The folder and caption rows
// need a server with browser login: its address is what the form is given, and every ask
// for it is counted.
struct Form {
    explicit Form(PresenterPtr presenter, std::optional<DetailsViewParentType> type = DetailsViewParentType::PreRecorder,
                  const QString& loginAddress = {}, TavrinPresentationPtr shown = TavrinPresentation::create())
        : presentation(std::move(shown))
    {
        // What the form reads on appearing must be in place before show: the presenter, the
        // address source, the presentation and the parent type.
        LoginManager::shared().setLoggedInPresenter(std::move(presenter));
        form.setLoginAddressSource([this, loginAddress] {
            ++asks;
            return loginAddress;
        });
        form.setPresentation(presentation);
        form.setParentType(type);
        form.show();
    }
    // Leaves nobody logged in for the next case, as the presenter is held by a shared object.
    ~Form() { LoginManager::shared().setLoggedInPresenter(nullptr); }

    // Declared before form, so that the application exists when the widget is constructed.
    QApplication& application = preRecorderApplication();
    TavrinPresentationPtr presentation;
    PresentationDetailsViewController form;
    int asks = 0;
};

QStringList titles(const QComboBox* menu)
{
    QStringList found;
    for (int index = 0; index < menu->count(); ++index)
        found << menu->itemText(index);
    return found;
}

// Root
//   Physics
//     Lectures
//       2026
//     Labs
//   Chemistry
TavrinFolderPtr folderTree()
{
    // Children sit in a "folder" list inside a "folder" map; a folder without children still has
    // the empty inner list.
    const auto folder = [](const char* name, const char* hash, QVariantList children = {}) {
        return QVariantMap{{"name", name}, {"hash", hash}, {"folder", QVariantMap{{"folder", children}}}};
    };
    return TavrinFolder::fromDictionary(folder(
        "Root", "r",
        {folder("Physics", "p", {folder("Lectures", "pl", {folder("2026", "pl6")}), folder("Labs", "pb")}),
         folder("Chemistry", "c")}));
}

PresenterPtr presenterWithFolders()
{
    return Presenter::create("bo", "Bo", "bo@example.org", "code", {profile("7", "Lectures"), profile("8", "Seminars")},
                             folderTree());
}

} // namespace

TEST(PresentationDetails, ProfileRowsFollowThePresentersProfiles)
{
    // A profile row of 45 is the pre-recorder's height. The menu stays empty with nobody logged in
    // and with one profile, as updateProfilesView returns before filling it; with no profiles it
    // is filled though the row is closed.
    struct Case {
        const char* name;
        PresenterPtr presenter;
        int profileRow;
        QString profileId;
        QStringList menu;
    } cases[] = {
        {"nobody", nullptr, 0, QString(), {}},
        {"one profile", Presenter::create("ann", "Ann", "ann@example.org", "code", {profile("7", "Lectures")}), 0, "7", {}},
        {"two profiles",
         Presenter::create("bo", "Bo", "bo@example.org", "code", {profile("7", "Lectures"), profile("8", "Seminars")}),
         45, QString(), {"Select a profile...", "Lectures", "Seminars", "Upload and Decide Later"}},
        {"no profiles", Presenter::create("cy", "Cy", "cy@example.org", "code"), 0, QString(),
         {"Select a profile...", "Upload and Decide Later"}},
        {"guest", Presenter::create(QStringLiteral(""), "Guest", "", "code"), 0, "-1",
         {"Select a profile...", "Upload and Decide Later"}},
    };
    for (const Case& c : cases) {
        Form form(c.presenter);
        EXPECT_EQ(form.form.profileContainerHeight(), c.profileRow) << c.name;
        EXPECT_EQ(form.presentation->profileId(), c.profileId) << c.name;
        QStringList menu;
        for (int index = 0; index < form.form.profileSelector()->count(); ++index)
            menu << form.form.profileSelector()->itemText(index);
        EXPECT_EQ(menu, c.menu) << c.name;
        EXPECT_EQ(form.form.presenterContainerHeight(), 0) << c.name;
        EXPECT_EQ(form.form.folderSelectorHeight(), 0) << c.name;
        EXPECT_EQ(form.form.captionSelectorHeight(), 0) << c.name;
    }
}

TEST(PresentationDetails, ChoosingAProfileAndOKNeedsAProfileAndATitle)
{
    Form form(Presenter::create("bo", "Bo", "bo@example.org", "code", {profile("7", "Lectures"), profile("8", "Seminars")}));
    std::vector<bool> answers;
    form.form.setCompletion([&](bool ok) { answers.push_back(ok); });
    // The first OK lacks both title and profile, the second only the profile; neither may reach
    // the completion.
    form.form.okPressed();
    // setText does not count as typing, so the title reaches the presentation only when an OK is
    // accepted.
    form.form.titleTextField()->setText(QStringLiteral("Week 3"));
    form.form.okPressed();
    EXPECT_TRUE(answers.empty()) << "OK without a profile";

    // Index 2 is Seminars with id 8, after the prompt and Lectures. setCurrentIndex does not emit
    // activated, so the slot is called by hand.
    form.form.profileSelector()->setCurrentIndex(2);
    form.form.profileSelected();
    EXPECT_EQ(form.presentation->profileId(), "8");
    form.form.profileSelector()->setCurrentIndex(0);
    form.form.profileSelected();
    EXPECT_EQ(form.presentation->profileId(), "8") << "Select a profile... keeps the earlier one";
    form.form.okPressed();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(form.presentation->title(), "Week 3");
}

TEST(PresentationDetails, CancelKeepsWhatWasTyped)
{
    Form form(nullptr);
    std::vector<bool> answers;
    form.form.setCompletion([&](bool ok) { answers.push_back(ok); });
    form.form.titleTextField()->setText(QStringLiteral("Draft"));
    // Called by hand, as setText does not signal typing; by default the form then copies its texts
    // into the presentation.
    form.form.controlTextDidChange();
    form.form.cancelPressed();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(form.presentation->title(), "Draft");
}

TEST(PresentationDetails, NewlineCharactersBecomeLineFeeds)
{
    // Carriage return plus line feed gives two line feeds, and a tab is left alone. The literal
    // with the hex escapes is split because an escape would take a following b or c as a further
    // digit.
    struct Case {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral("a\rb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\n\nb")},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d"), QStringLiteral("a\nb\nc\nd")},
        {QStringLiteral("a\x0b" "b\x0c" "c"), QStringLiteral("a\nb\nc")},
        {QStringLiteral("plain\ttext"), QStringLiteral("plain\ttext")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresentationDetailsViewController::filterInvalidCharacters(c.typed), c.kept);
}

TEST(PresentationDetails, WithoutAParentTypeTheOptionalRowsCollapse)
{
    // Two profiles would open the profile row if there were a parent type to give its height.
    Form form(Presenter::create("bo", "Bo", "bo@example.org", "code", {profile("7", "A"), profile("8", "B")}),
              std::nullopt);
    EXPECT_EQ(form.form.profileContainerHeight(), 0);
    EXPECT_EQ(form.form.presenterContainerHeight(), 0);
    EXPECT_TRUE(form.form.presenterFieldRefusesFocus());
    EXPECT_EQ(form.form.folderSelector()->count(), 0);
    // The raw values are the row heights in use; 40 belongs to no type.
    EXPECT_EQ(detailsViewParentTypeFromRawValue(45), DetailsViewParentType::PreRecorder);
    EXPECT_EQ(detailsViewParentTypeFromRawValue(36), DetailsViewParentType::PostRecorderSubmit);
    EXPECT_EQ(detailsViewParentTypeFromRawValue(40), std::nullopt);
}

TEST(PresentationDetails, FolderAndCaptionRowsNeedALoggedInPresenterAndBrowserLoginAskedOncePerRefresh)
{
    // The address is asked for only when somebody is logged in, hence no asks in the third case.
    // Without a folder tree the caption row still opens, as it needs only the login and the
    // address.
    struct Case {
        const char* name;
        PresenterPtr presenter;
        QString loginAddress;
        int folderRow;
        int captionRow;
        int asks;
    } cases[] = {
        {"browser login", presenterWithFolders(), "https://login.example.org/", 45, 45, 1},
        {"no browser login", presenterWithFolders(), QString(), 0, 0, 1},
        {"nobody logged in", nullptr, "https://login.example.org/", 0, 0, 0},
        {"no folder tree", Presenter::create("cy", "Cy", "cy@example.org", "code"), "https://login.example.org/", 0, 45,
         1},
    };
    for (const Case& c : cases) {
        Form form(c.presenter, DetailsViewParentType::PreRecorder, c.loginAddress);
        EXPECT_EQ(form.asks, c.asks) << c.name;
        EXPECT_EQ(form.form.folderSelectorHeight(), c.folderRow) << c.name;
        EXPECT_EQ(form.form.captionSelectorHeight(), c.captionRow) << c.name;
        form.form.refresh();
        // The first refresh came from show and this is the second; each asks at most once.
        EXPECT_EQ(form.asks, 2 * c.asks) << c.name;
    }
}

TEST(PresentationDetails, FoldersAreListedDepthFirstWithAHyphenPerLevelAndChoicesReachThePresentation)
{
    const TavrinPresentationPtr presentation = TavrinPresentation::create();
    // Set before the form shows, so that the opening refresh has something to select: hash pb is
    // Labs, the fifth entry.
    presentation->setFolderHash(QStringLiteral("pb"));
    presentation->setCaptionOption(qint64(TavrinCaptions::generateCaptions));
    Form form(presenterWithFolders(), DetailsViewParentType::PreRecorder, QStringLiteral("https://login.example.org/"),
              presentation);
    EXPECT_EQ(titles(form.form.folderSelector()),
              QStringList({"Root", "- Physics", "-- Lectures", "--- 2026", "-- Labs", "- Chemistry"}));
    EXPECT_EQ(form.form.folderSelector()->currentText(), "-- Labs");
    EXPECT_EQ(titles(form.form.captionSelector()), QStringList({"No Captions", "Generate Captions"}));
    EXPECT_EQ(form.form.captionSelector()->currentIndex(), 1);

    // Index 3 is the folder 2026, three levels down, whose hash is pl6; the slot stores the hash,
    // not the hyphenated text.
    form.form.folderSelector()->setCurrentIndex(3);
    form.form.folderSelected();
    EXPECT_EQ(presentation->folderHash(), "pl6");
    form.form.captionSelector()->setCurrentIndex(0);
    form.form.captionSelected();
    EXPECT_EQ(presentation->captionOption(), qint64(TavrinCaptions::noCaptions));
}

TEST(PresentationDetails, ALoginNotificationRefreshesTheRows)
{
    // Starts with nobody logged in, so the opening refresh asks for no address and the single ask
    // counted at the end is the notification's.
    Form form(nullptr, DetailsViewParentType::PreRecorder, QStringLiteral("https://login.example.org/"));
    EXPECT_EQ(form.form.profileContainerHeight(), 0);
    EXPECT_EQ(form.form.folderSelectorHeight(), 0);
    LoginManager::shared().setLoggedInPresenter(presenterWithFolders());
    NotificationCenter::defaultCenter().post(loginNotification);
    // Lets any queued delivery of the notification run before the rows are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.form.profileContainerHeight(), 45);
    EXPECT_EQ(form.form.folderSelectorHeight(), 45);
    EXPECT_EQ(form.form.captionSelectorHeight(), 45);
    EXPECT_EQ(form.form.folderSelector()->count(), 6);
    EXPECT_EQ(form.asks, 1);
}

// Portable mode is read from a folder beside the running program, so the checks run in a copy
// of this program that has one.
TEST(PresentationDetails, InPortableModeThePresenterRowReplacesProfileFolderAndCaption)
{
    // In the ordinary run this branch builds the folder, copies the program beside it and runs
    // just this test there. The copy finds itself in portable mode, skips the branch and makes the
    // checks below.
    if (!USBRecorderManager::shared().USBMode()) {
        QTemporaryDir drive;
        ASSERT_TRUE(QDir(drive.path()).mkpath(QStringLiteral("Halvorn Recorder")));
        QFile configuration(drive.filePath(QStringLiteral("Halvorn Recorder/USBConfig.xml")));
        ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
        configuration.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USBConfig/>\n");
        // Closing writes the buffered text out before the copy is started.
        configuration.close();
        const QString copy = drive.filePath(QStringLiteral("prerecorder_test"));
        // /proc/self/exe links to the running program, which ties this step to Linux.
        ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), copy));
        QProcess run;
        // Passes the copy's output through to this run's, so that a failed check there can be read
        // here.
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(copy, {QStringLiteral("--gtest_filter=") + QString::fromUtf8(
                             ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name())
                         + QLatin1Char('.')
                         + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())});
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        // googletest's usual main returns non-zero after a failed check, so failures in the copy
        // surface here.
        EXPECT_EQ(run.exitCode(), 0);
        return;
    }
    Form form(presenterWithFolders(), DetailsViewParentType::PreRecorder, QStringLiteral("https://login.example.org/"));
    EXPECT_EQ(form.form.presenterContainerHeight(), 45);
    EXPECT_FALSE(form.form.presenterFieldRefusesFocus());
    EXPECT_EQ(form.form.profileContainerHeight(), 0);
    EXPECT_EQ(form.form.folderSelectorHeight(), 0);
    EXPECT_EQ(form.form.captionSelectorHeight(), 0);
    // The address is still asked for once, as portable mode is the last condition tested.
    EXPECT_EQ(form.asks, 1);
    const auto* message = form.form.findChild<QLabel*>(QStringLiteral("postRecorderSubmitMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), "Enter a title for the presentation");

    std::vector<bool> answers;
    form.form.setCompletion([&](bool ok) { answers.push_back(ok); });
    form.form.titleTextField()->setText(QStringLiteral("Week 3"));
    form.form.okPressed();
    EXPECT_TRUE(answers.empty()) << "OK without a presenter's name";
    form.form.presenterTextField()->setText(QStringLiteral("Dr. Bo"));
    form.form.okPressed();
    EXPECT_EQ(answers, std::vector<bool>{true}) << "no profile needed";
    EXPECT_EQ(form.presentation->presenterName(), "Dr. Bo");
}
