#include "LoginManager.h"
#include "PreRecorderApplication.h"
#include "Presenter.h"
#include "PresentationDetailsViewController.h"
#include "Profile.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

Profile profile(const QString& id, const QString& title)
{
    return Profile(id, title, {}, QStringLiteral("false"), QStringLiteral("true"));
}

// A form as the pre-recorder shows it, on a fresh presentation, with nobody reachable: the
// folder and caption rows need a server with browser login.
struct Form {
    explicit Form(PresenterPtr presenter, std::optional<DetailsViewParentType> type = DetailsViewParentType::PreRecorder)
    {
        LoginManager::shared().setLoggedInPresenter(std::move(presenter));
        form.setPresentation(presentation);
        form.setParentType(type);
        form.show();
    }
    ~Form() { LoginManager::shared().setLoggedInPresenter(nullptr); }

    QApplication& application = preRecorderApplication();
    TavrinPresentationPtr presentation = TavrinPresentation::create();
    PresentationDetailsViewController form;
};

} // namespace

TEST(PresentationDetails, ProfileRowsFollowThePresentersProfiles)
{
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
    form.form.okPressed();
    form.form.titleTextField()->setText(QStringLiteral("Week 3"));
    form.form.okPressed();
    EXPECT_TRUE(answers.empty()) << "OK without a profile";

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
    form.form.controlTextDidChange();
    form.form.cancelPressed();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(form.presentation->title(), "Draft");
}

TEST(PresentationDetails, NewlineCharactersBecomeLineFeeds)
{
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
    Form form(Presenter::create("bo", "Bo", "bo@example.org", "code", {profile("7", "A"), profile("8", "B")}),
              std::nullopt);
    EXPECT_EQ(form.form.profileContainerHeight(), 0);
    EXPECT_EQ(form.form.presenterContainerHeight(), 0);
    EXPECT_TRUE(form.form.presenterFieldRefusesFocus());
    EXPECT_EQ(form.form.folderSelector()->count(), 0);
    EXPECT_EQ(detailsViewParentTypeFromRawValue(45), DetailsViewParentType::PreRecorder);
    EXPECT_EQ(detailsViewParentTypeFromRawValue(36), DetailsViewParentType::PostRecorderSubmit);
    EXPECT_EQ(detailsViewParentTypeFromRawValue(40), std::nullopt);
}
