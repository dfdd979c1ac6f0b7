/*
 * Checks alerts as a user meets them: builds them, reads icon, texts and buttons, then runs them
 * modally and clicks. alertCases() is the shared table: AlertCatalogue walks it for exact English
 * content and response codes, and the AlertTexts test walks it again under a translator that
 * prefixes a text with its note, which proves the lookup took place. Separate tests cover the
 * limits of smallTrimAlert() and the alert made from a TavrinError. testApplication() has to come
 * before the first alert, because Qt widgets need an application object.
 */
#include "TavrinAlertFactory.h"

#include "TavrinError.h"
#include "TestApplication.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

namespace {
using Builder = std::function<std::unique_ptr<TavrinAlert>()>;
using Seconds = TavrinAlertFactory::MediaTime;

// One row of the table: how to build an alert and what it must show. An empty informative means
// none is expected, and an empty buttons list means the builder adds none, which switches the test
// to the single default button. The order of buttons is checked, as it fixes the response codes.
struct AlertCase {
    const char* name;
    // A function and not a finished alert, since googletest evaluates the table before SetUp()
    // runs, and since the tests build the same alert several times.
    Builder build;
    QMessageBox::Icon style;
    const char* message;
    const char* informative;
    QStringList buttons;
};

const char* const kLowSpaceTwoGigabytes =
    "You have less than 2 GB of space available for recording. Depending on the length and content of your "
    "presentation, it is possible that you will run out of space and lose part of your recording. You may want to "
    "remove unused files to provide additional space before recording.";

std::vector<AlertCase> alertCases()
{
    using F = TavrinAlertFactory;
    // The trim builder takes arguments, so lambdas wrap it. Its two rows sit just past the limits:
    // 0.99 s is under one second, and 1.0 s is under half of 2.1 s, which is 1.05 s.
    return {
        {"trimCutsEverything", [] { return F::smallTrimAlert(Seconds(1.9), Seconds(0.99)); }, QMessageBox::Critical,
         "The selected trim points will cut your whole presentation.",
         "Please correct the trim points or discard the presentation.", {"OK"}},
        {"trimOverHalf", [] { return F::smallTrimAlert(Seconds(2.1), Seconds(1.0)); }, QMessageBox::Warning,
         "You trimmed over 50% of your presentation.  You will permanentaly lose the trimmed portion. Are you sure "
         "you want to continue",
         "", {"Cancel", "OK"}},
        {"quitPostRecorder", F::quitPostRecorderAlert, QMessageBox::Warning, "Do you really want to quit?",
         "Your recording will be lost!", {"Cancel", "Quit"}},
        {"offlineSubmit", F::offlineSubmitAlert, QMessageBox::Information, "Your presentation was successfully saved!",
         "You're currently offline, and your presentation will upload the next time your computer is online.", {}},
        {"successfullySaved", F::successfullySavedAlert, QMessageBox::Warning,
         "Your presentation was successfully saved to your external device.",
         "Your presentation can be submitted from the Upload List if you are connected to the server.", {}},
        {"discard", F::discardAlert, QMessageBox::Warning,
         "Are you sure you want to permanently discard your recording?", "", {"No", "Yes"}},
        {"diskErrorLevel", F::diskErrorLevelAlert, QMessageBox::Warning, "Low disk space",
         "The amount of free space on your drive is too low for recording a presentation. Halvorn Tavrin Recorder "
         "cannot start recording until you have at least 100 MB free on the drive.",
         {}},
        {"diskWarningLevel", F::diskWarningLevelAlert, QMessageBox::Warning, "Low disk space",
         "You have less than 500 MB of space available for recording. Depending on the length and content of your "
         "presentation, it is possible that you will run out of space and lose part of your recording. You may want "
         "to remove unused files to provide additional space before recording.",
         {}},
        {"diskBeforeRecording", F::diskBeforeRecordingAlert, QMessageBox::Warning, "Low disk space",
         kLowSpaceTwoGigabytes, {"Record", "Cancel"}},
        {"disasterRecovery", F::disasterRecoveryAlert, QMessageBox::Warning, "Incomplete recording detected",
         "Would you like to recover the recording or permanently discard it?", {"Recover", "Discard"}},
        {"disasterRecoveryContinue", F::disasterRecoveryContinueAlert, QMessageBox::Warning,
         "Recording Successfully Recovered",
         "Would you like to resume the recording or open the recording in the review window?", {"Resume", "Open"}},
        {"noProfiles", F::noProfilesAlert, QMessageBox::Warning, "No Profiles",
         "To upload media, your account must first be assigned a profile. Contact your Halvorn Tavrin administrator "
         "for more information.",
         {"OK"}},
        {"usbUploads", F::usbUploadsAlert, QMessageBox::Warning, "Saved Presentations Found",
         "There are presentations saved on the mobile storage device. Would you like to view these presentations "
         "now?",
         {"View Saved Presentations", "Record"}},
        {"shortcutWarning", F::shortcutWarningAlert, QMessageBox::Warning, "Unable to assign shortcuts",
         "Record/Pause and Stop cannot use the same shortcut", {"OK"}},
        {"quitDuringRecording", F::quitWarningDuringRecording, QMessageBox::Warning, "Do you really want to quit?",
         "Your recording will be lost!", {"Cancel", "Quit", "Stop Recording"}},
    };
}

// Clicks the button at the position once the alert runs, and answers the code.
int responseAfterClicking(TavrinAlert& alert, int position)
{
    // Queued before runModal() because that call blocks until the alert is answered; the zero
    // timer fires inside its event loop. With the alert as context, the click is dropped if the
    // alert is destroyed first.
    QTimer::singleShot(0, &alert, [&alert, position] {
        if (alert.alertButtons().isEmpty()) {
            // The box is showing by now, and Qt gives a box without buttons one of its own. That
            // button is in buttons() but not in alertButtons().
            EXPECT_EQ(alert.buttons().size(), 1) << "the single default button";
            alert.buttons().first()->click();
        } else {
            alert.alertButtons().at(position)->click();
        }
    });
    return alert.runModal();
}

class AlertCatalogue : public ::testing::TestWithParam<AlertCase>
{
protected:
    void SetUp() override { testApplication(); }
};
} // namespace

TEST_P(AlertCatalogue, HasItsStyleTextsButtonsAndResponseCodes)
{
    const AlertCase& expected = GetParam();
    std::unique_ptr<TavrinAlert> alert = expected.build();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->icon(), expected.style);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Halvorn Tavrin Recorder"));
    EXPECT_EQ(alert->text(), QString::fromUtf8(expected.message));
    EXPECT_EQ(alert->informativeText(), QString::fromUtf8(expected.informative));
    QStringList titles;
    for (QPushButton* button : alert->alertButtons())
        titles << button->text();
    EXPECT_EQ(titles, expected.buttons);
    // Has to return here: the checks below take first() of the button list, which an empty list
    // does not have.
    if (expected.buttons.isEmpty()) {
        EXPECT_EQ(responseAfterClicking(*alert, 0), 1000);
        return;
    }
    EXPECT_EQ(alert->defaultButton(), alert->alertButtons().first());
    // indexOf gives -1 when there is no Cancel, and then no escape button may be set. For
    // diskBeforeRecording it gives 1, so the second button is expected.
    const qsizetype cancel = expected.buttons.indexOf(QStringLiteral("Cancel"));
    EXPECT_EQ(alert->escapeButton(), cancel < 0 ? nullptr : alert->alertButtons().at(cancel));
    // Each position gets a new alert, so that no click meets one already answered. For
    // quitDuringRecording the codes are 1000, 1001 and 1002.
    for (int position = 0; position < expected.buttons.size(); ++position) {
        std::unique_ptr<TavrinAlert> fresh = expected.build();
        EXPECT_EQ(responseAfterClicking(*fresh, position), 1000 + position) << expected.buttons.at(position).toStdString();
    }
}

// The case name becomes part of the test name, so names in the table must be unique and hold only
// characters googletest accepts, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Builders, AlertCatalogue, ::testing::ValuesIn(alertCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmallTrimAlert, AcceptsHalfOrMoreAndOneSecondIsNotCritical)
{
    testApplication();
    // Touches the first limit without crossing it: 1.0 is not below 1.0, so only the half rule is
    // left to decide.
    EXPECT_EQ(TavrinAlertFactory::smallTrimAlert(Seconds(1.9), Seconds(1.0)), nullptr) << "1.0 is not under 0.95";
    EXPECT_EQ(TavrinAlertFactory::smallTrimAlert(Seconds(10), Seconds(5)), nullptr) << "exactly half";
    EXPECT_EQ(TavrinAlertFactory::smallTrimAlert(Seconds(10), Seconds(10)), nullptr);
    EXPECT_EQ(TavrinAlertFactory::smallTrimAlert(Seconds(10), Seconds(4.99))->icon(), QMessageBox::Warning);
}

namespace {
// Marks every text it is asked for with the note that came with it.
class NoteTranslator : public QTranslator
{
public:
    // Gives a null string for another context or a text without a note; Qt then shows the source
    // text, which lacks the bracket the test looks for. The two-argument arg() fills both places
    // in one pass, so a percent sign in the source stays as it is.
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int) const override
    {
        if (qstrcmp(context, "Tavrin") != 0 || !disambiguation)
            return {};
        return QStringLiteral("[%1] %2").arg(QString::fromUtf8(disambiguation), QString::fromUtf8(sourceText));
    }
    // A QTranslator with no file loaded reports itself empty; this one makes its texts in code and
    // has to say otherwise.
    bool isEmpty() const override { return false; }
};
} // namespace

TEST(AlertTexts, EveryTextIsLookedUpWithItsNoteExceptTheShortcutAlertsOK)
{
    testApplication();
    NoteTranslator translator;
    // Installed before the alerts are built, because their texts are looked up during building.
    QCoreApplication::installTranslator(&translator);
    for (const AlertCase& entry : alertCases()) {
        std::unique_ptr<TavrinAlert> alert = entry.build();
        QStringList texts{alert->text()};
        if (!alert->informativeText().isEmpty())
            texts << alert->informativeText();
        for (QPushButton* button : alert->alertButtons())
            texts << button->text();
        for (const QString& shown : texts) {
            // Skips that one button only; the same alert's message and informative text are still
            // checked.
            if (std::string(entry.name) == "shortcutWarning" && shown == QLatin1String("OK"))
                continue;
            EXPECT_TRUE(shown.startsWith(u'[')) << entry.name << ": " << shown.toStdString();
        }
    }
    auto notes = [](const std::unique_ptr<TavrinAlert>& alert) {
        QStringList shown;
        for (QPushButton* button : alert->alertButtons())
            shown << button->text();
        return shown;
    };
    // 1 s is not under a second but is under half of 3 s, so this is the two-button warning, whose
    // notes are in lower case.
    EXPECT_EQ(notes(TavrinAlertFactory::smallTrimAlert(Seconds(3), Seconds(1))),
              (QStringList{"[cancel] Cancel", "[ok] OK"}));
    EXPECT_EQ(notes(TavrinAlertFactory::usbUploadsAlert()).last(), QStringLiteral("[record] Record"));
    // The same English title as in the check above with its note in another case: the two are
    // separate lookups.
    EXPECT_EQ(notes(TavrinAlertFactory::diskBeforeRecordingAlert()).first(), QStringLiteral("[Record] Record"));
    EXPECT_EQ(TavrinAlertFactory::diskBeforeRecordingAlert()->text(), QStringLiteral("[low disk space warning] Low disk space"));
    EXPECT_EQ(TavrinAlertFactory::diskWarningLevelAlert()->text(), QStringLiteral("[Low disk space] Low disk space"));
    EXPECT_EQ(notes(TavrinAlertFactory::shortcutWarningAlert()), QStringList{"OK"});
    // Taken off again so that later tests in the process see plain English. The checks above are
    // EXPECT, which carry on after a failure, so this line is still reached.
    QCoreApplication::removeTranslator(&translator);
}

TEST(ErrorAlert, ShowsHelpAndLinkOnlyWhenTheErrorCarriesThem)
{
    testApplication();
    // Carries link text but no link address, and no help anchor, so neither control may appear;
    // the two recovery options become the two buttons.
    const TavrinError bare(QStringLiteral("D"), 1,
                           {{TavrinLocalizedDescriptionKey, QStringLiteral("It failed")},
                            {TavrinLocalizedRecoverySuggestionKey, QStringLiteral("Try again")},
                            {TavrinLocalizedRecoveryOptionsKey, QStringList{"Retry", "Cancel"}},
                            {JXHyperlinkTextKey, QStringLiteral("Read more")}});
    std::unique_ptr<TavrinAlert> alert = TavrinAlert::alertWithTavrinError(bare);
    EXPECT_EQ(alert->text(), QStringLiteral("It failed"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Try again"));
    EXPECT_EQ(alert->alertButtons().size(), 2);
    EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("helpButton")), nullptr);
    EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("hyperlink")), nullptr) << "text without address";

    // A copy of the same details with the two absent keys added, so any difference in the result
    // comes from those keys.
    QVariantMap full = bare.userInfo();
    full.insert(TavrinHelpAnchorKey, QStringLiteral("anchor-1"));
    full.insert(JXHyperlinkUrlKey, QStringLiteral("https://help.example.invalid/a"));
    alert = TavrinAlert::alertWithTavrinError(TavrinError(QStringLiteral("D"), 1, full));
    EXPECT_EQ(alert->helpAnchor(), QStringLiteral("anchor-1"));
    EXPECT_NE(alert->findChild<QAbstractButton*>(QStringLiteral("helpButton")), nullptr);
    auto* link = alert->findChild<QAbstractButton*>(QStringLiteral("hyperlink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Read more"));
}
