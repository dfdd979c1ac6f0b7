/*
 * Checks that the errors of both domains have exactly the expected code, texts and keys. One table
 * of expectations drives a parameterized test over the ready-made errors, and separate tests cover
 * the general constructors and the domains. The last test installs a translator that puts the
 * table's name in front of each text, which makes visible where a text was looked up. The other
 * tests expect the plain English texts, so that translator must be gone when it ends.
 */
#include "TavrinErrors.h"
#include "LocalizedString.h"
#include "UploaderErrors.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Written out again rather than shared with the code under test, so a change of wording there is
// noticed. It must stand above the table, which copies it during initialization.
const QString internalErrorSuggestion = QStringLiteral(
    "Halvorn Tavrin Recorder has experienced an error.\nPlease contact your administrator or record as a guest.");

// One expected error together with the function that makes it.
struct NamedError
{
    const char* name;
    // A pointer to a static function, so the error is built inside the test and not while the
    // table is initialized.
    TavrinError (*make)();
    QString domain;
    qint64 code;
    QString description;
    QString suggestion;
    // Empty when the error should have no recovery options key.
    QStringList options;
};

// GoogleTest finds this overload by the argument's type and prints the short name instead of the
// bytes of the structure.
void PrintTo(const NamedError& error, std::ostream* out)
{
    *out << error.name;
}

// Both domains are defined before the table because objects in one source file are initialized
// from top to bottom and the rows copy them.
const QString app = TavrinErrors::domain();
const QString up = UploaderErrors::domain();

// Names join the domain's short form and the code, as in app5 or up2. Several texts look alike in
// both domains but differ in detail: the suggestion of up12 ends with a full stop and that of
// app12 does not.
const NamedError namedErrors[] = {
    {"app5", TavrinErrors::loginMissingUsernameOrPasswordError, app, 5, "Username and Password Required.",
     "You must enter your username and password to log in. If you do not have an account or forgot your "
     "username or password, click Guest to log in as a guest presenter.", {}},
    {"app6", TavrinErrors::loginInvalidAccessLevelError, app, 6, "Invalid Access Level",
     "Please use a presenter account or record as a guest.", {}},
    {"app7", TavrinErrors::loginIncorrectUsernameOrPasswordError, app, 7,
     "You must enter a valid username and password to log in.",
     "If you do not have a username or forgot your password, click Guest to log in as a guest presenter.", {}},
    {"app8", TavrinErrors::loginPortableCacheInvalidAccessError, app, 8, "User not found on portable recorder.",
     "To store your credentials on the portable recorder, connect the device to a computer with the desktop "
     "Halvorn Tavrin Recorder installed. Run the portable recorder and log in. When you log in, your "
     "credentials and profiles are saved and will be available for recording when offline.", {}},
    {"app9", TavrinErrors::loginAccountLockedError, app, 9,
     "Your account has been locked due to too many failed log in attempts.",
     "Please wait a few minutes before trying to log in again.  If you have not recently attempted to log "
     "in, please contact your administrator.", {}},
    {"app10", TavrinErrors::uploaderUnavailableError, app, 10, "Internal Error", internalErrorSuggestion, {}},
    {"app11", TavrinErrors::uploaderExceptionReachedError, app, 11, "Internal Error", internalErrorSuggestion, {}},
    {"app12", TavrinErrors::uploaderUploadAuthInfoMissingError, app, 12,
     "Halvorn Tavrin Recorder cannot verify the presenter credentials.",
     "Please log in and submit your presentation again", {}},
    {"app13", TavrinErrors::uploaderSSLCertificateError, app, 13, "Unable to Log In",
     "The SSL Certificate of the server cannot be verified.  Halvorn Tavrin Recorder will not send your "
     "username and password to an untrusted server.  Please contact your administrator.", {}},
    {"app14", TavrinErrors::uploaderFileCopyFailedError, app, 14, "Cannot submit presentation.",
     "Halvorn Tavrin Recorder needs more temporary disk space to complete the upload. Free up additional "
     "disk space on your computer before trying again.", {}},
    {"app15", TavrinErrors::networkUnavailableError, app, 15, "Could not connect to the server.",
     "Please try again or record as a Guest Presenter.", {}},
    {"app16", TavrinErrors::presentationSubmitError, app, 16, "There was a problem submitting the presentation.",
     "Your presentation is complete and can be recovered. Please restart Halvorn Tavrin Recorder and follow "
     "the onscreen instructions to recover your presentation.", {"Restart Halvorn Tavrin Recorder"}},
    {"app17", TavrinErrors::selectedDisplayRemovedError, app, 17, "Selected Display Removed",
     "The display that you selected for recording was disconnected. Halvorn Tavrin Recorder will record "
     "another display until the selected display is reconnected. When reconnected, Halvorn Tavrin Recorder "
     "will resume recording the selected display.", {}},
    {"app18", TavrinErrors::recordingUnableToResumeLowDiskSpaceError, app, 18, "Cannot resume recording",
     "The drive does not have enough space available to resume recording. Please remove unused files to "
     "provide additional space and try again.", {}},
    {"up2", UploaderErrors::presentationMissingAuthCodeOrPresenterNameError, up, 2,
     "The presentation submited is missing an authcode or the presenters names.",
     "Please contact your administrator.", {}},
    {"up3", UploaderErrors::presentationCopyFailedError, up, 3,
     "The uploader was unable to copy the presentation's files.", "Please contact your administrator.", {}},
    {"up6", UploaderErrors::loginInvalidAccessLevelError, up, 6, "Invalid Access Level",
     "Please use a presenter account or record as a guest.", {}},
    {"up7", UploaderErrors::loginIncorrectUsernameOrPasswordError, up, 7,
     "You must enter a valid username and password to log in.",
     "If you do not have a username or forgot your password, click Guest to log in as a guest presenter.", {}},
    {"up9", UploaderErrors::loginAccountLockedError, up, 9,
     "Your account has been locked due to too many failed log in attempts.",
     "Please wait a few minutes before trying to log in again.  If you have not recently attempted to log "
     "in, please contact your administrator.", {}},
    {"up10", UploaderErrors::uploaderUnavailableError, up, 10, "Internal Error", internalErrorSuggestion, {}},
    {"up11", UploaderErrors::uploaderExceptionReachedError, up, 11, "Internal Error", internalErrorSuggestion, {}},
    {"up12", UploaderErrors::uploaderUploadAuthInfoMissingError, up, 12,
     "Halvorn Tavrin Recorder cannot verify the presenter credentials.",
     "Please log in and submit your presentation again.", {}},
    {"up13", UploaderErrors::uploaderSSLCertificateError, up, 13, "Unable to Log In",
     "The SSL Certificate of the server cannot be verified.  Halvorn Tavrin Recorder will not send your "
     "username and password to an untrusted server.  Please contact your administrator.", {}},
    {"up14", UploaderErrors::uploaderFileCopyFailedError, up, 14, "Cannot submit presentation.",
     "Halvorn Tavrin Recorder needs more temporary disk space to complete the upload. Free up additional "
     "disk space on your computer before trying again.", {}},
    {"up15", UploaderErrors::networkUnavailableError, up, 15, "Could not connect to the server.",
     "Please try again or record as a Guest Presenter.", {}},
    {"up16", UploaderErrors::restResponseNilError, up, 16, "The rest response was nil",
     "Please contact your administrator.", {}},
};

class NamedErrorTest : public testing::TestWithParam<NamedError>
{
};

TEST_P(NamedErrorTest, CarriesExactlyItsCodeTextsAndKeys)
{
    const NamedError& expected = GetParam();
    const TavrinError error = expected.make();
    EXPECT_EQ(error.domain(), expected.domain);
    EXPECT_EQ(error.code(), expected.code);
    EXPECT_EQ(error.localizedDescription(), expected.description);
    EXPECT_EQ(error.localizedRecoverySuggestion(), expected.suggestion);
    EXPECT_EQ(error.localizedRecoveryOptions(), expected.options);
    // Counting the entries catches surplus keys that the getters would not show: description and
    // suggestion make two, and recovery options add a third, as for app16.
    EXPECT_EQ(error.userInfo().size(), expected.options.isEmpty() ? 2 : 3);
    // Equality covers the domain, the code and the whole user information map.
    EXPECT_EQ(expected.make(), error) << "two calls build equal errors";
}

// The last argument makes the row's name the test's suffix. GoogleTest needs these names to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothDomains, NamedErrorTest, testing::ValuesIn(namedErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TavrinErrorsTest, DomainsDiffer)
{
    EXPECT_NE(TavrinErrors::domain(), UploaderErrors::domain());
    // Both errors have code 6 and the same texts, so only the domain makes them unequal.
    EXPECT_NE(TavrinErrors::loginInvalidAccessLevelError(), UploaderErrors::loginInvalidAccessLevelError());
}

TEST(TavrinErrorsTest, FullConstructorStoresOnlyGivenExtras)
{
    const TavrinError plain = TavrinErrors::errorWithCode(42, "description", "suggestion");
    // QVariantMap returns its keys in ascending order, so the expected list must be sorted too.
    // Comparing the keys shows that no extra was stored with an empty value.
    EXPECT_EQ(plain.userInfo().keys(),
              (QStringList{TavrinLocalizedDescriptionKey, TavrinLocalizedRecoverySuggestionKey}));

    // The recovery options are left out, so their default must keep that key away while the three
    // others are stored.
    const TavrinError linked = TavrinErrors::errorWithCode(
        42, "description", "suggestion",
        {.helpAnchor = "anchor", .hyperlinkText = "Read more", .hyperlinkUrl = "https://example.org/help"});
    // Two basic texts and three extras make five entries.
    EXPECT_EQ(linked.userInfo().size(), 5);
    EXPECT_EQ(linked.helpAnchor(), "anchor");
    // The key is spelled out instead of using its constant, so a changed key value fails here.
    EXPECT_EQ(linked.userInfo().value("JXHyperlinkTextKey"), "Read more");
    EXPECT_EQ(linked.userInfo().value("JXHyperlinkUrlKey"), "https://example.org/help");
}

TEST(UploaderErrorsTest, ServerErrorKeepsCodeAndMessageAlone)
{
    const TavrinError error = UploaderErrors::responseErrorWithCode(1234, "Presentation Create Failed: quota");
    EXPECT_EQ(error.domain(), UploaderErrors::domain());
    EXPECT_EQ(error.code(), 1234);
    // Comparing the whole map proves that there is no recovery suggestion key, not even an empty
    // one, unlike in errors from the application's general constructor.
    EXPECT_EQ(error.userInfo(), (QVariantMap{{TavrinLocalizedDescriptionKey, "Presentation Create Failed: quota"}}));
}

} // namespace

namespace {
// Marks each text with the table it was looked up in.
class TableMarkingTranslator : public QTranslator
{
public:
    // The context argument holds the name of the string table, so a text from the Tavrin table
    // comes back as "[Tavrin] " followed by the source text.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return QStringLiteral("[%1] %2").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
    }
    // A QTranslator with no loaded messages counts as empty by default; this one makes its texts
    // on demand and must say otherwise.
    bool isEmpty() const override { return false; }
};
} // namespace

// The uploader's errors 12 and 14 take their texts from a table that depends on which program is
// running. The test switches that setting and reads the table's name from the front of each text.
TEST(UploaderErrorsTest, CodesTwelveAndFourteenUseTheTablesOfTheProgramThatBuildsThem)
{
    // QCoreApplication keeps a reference to argc and uses argv, so these variables are declared
    // first and outlive it.
    int argc = 1;
    char name[] = "foundation_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // Declared after the application, so it is destroyed before it; it is therefore removed by
    // hand at the end.
    TableMarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // For the recorder the texts should come from the default table, for another program from the
    // Tavrin table. The trailing space matches the marker's format.
    const struct {
        bool recorder;
        const char* table;
    } programs[] = {{true, "[Localizable] "}, {false, "[Tavrin] "}};
    for (const auto& program : programs) {
        // The setting must come before the errors are built, because a text is looked up at that
        // moment and does not change afterwards.
        LocalizedString::setMainBundleIsRecorder(program.recorder);
        for (const TavrinError& error :
             {UploaderErrors::uploaderUploadAuthInfoMissingError(), UploaderErrors::uploaderFileCopyFailedError()}) {
            EXPECT_TRUE(error.localizedDescription().startsWith(QLatin1String(program.table))) << qPrintable(error.localizedDescription());
            EXPECT_TRUE(error.localizedRecoverySuggestion().startsWith(QLatin1String(program.table)));
        }
    }
    // The copy error is the counterexample: its text comes from the uploader's own table.
    EXPECT_TRUE(UploaderErrors::presentationCopyFailedError().localizedDescription().startsWith(QLatin1String("[Tavrin Uploader] ")));
    // The setting is made through a static call and would outlast this test, so it is put back
    // explicitly instead of relying on the last loop pass.
    LocalizedString::setMainBundleIsRecorder(false);
    QCoreApplication::removeTranslator(&translator);
}
