/*
 * Builds the application's errors from a fixed table of codes and English texts. Each named
 * function passes its code to one shared builder, which finds the row, looks both texts up in the
 * row's string table and adds the extras for that code. The result goes through the same general
 * constructor that callers can use with texts of their own, so all errors made here have the same
 * domain and key layout. The texts are looked up at each call, not once at start.
 */
#include "TavrinErrors.h"

#include "LocalizedString.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the table below. The pointers refer to string literals, so rows can be constants and
// nothing has to be freed.
struct NamedErrorTexts
{
    TavrinErrors::Code code;
    // The string table in which both the description and the suggestion are looked up; a row can't
    // split them between two tables.
    const char* table;
    const char* description;
    const char* suggestion;
};

// Shared by the two uploader rows that have the same description, so that their wording stays
// equal. The line break is part of the text.
constexpr char internalErrorSuggestion[] =
    "Halvorn Tavrin Recorder has experienced an error.\n"
    "Please contact your administrator or record as a guest.";

// The English texts are also what is handed to the lookup, so changing a word or even a double
// space here can leave a translation unmatched. Codes 12, 14 and 16 use the default table and the
// others the Tavrin table. Row order does not matter for the search as long as each code occurs
// once; with a duplicate, the first row would win.
constexpr NamedErrorTexts namedErrorTexts[] = {
    {TavrinErrors::LoginMissingUsernameOrPassword, LocalizedString::tavrinTable,
     "Username and Password Required.",
     "You must enter your username and password to log in. If you do not have an account or "
     "forgot your username or password, click Guest to log in as a guest presenter."},
    {TavrinErrors::LoginInvalidAccessLevel, LocalizedString::tavrinTable,
     "Invalid Access Level",
     "Please use a presenter account or record as a guest."},
    {TavrinErrors::LoginIncorrectUsernameOrPassword, LocalizedString::tavrinTable,
     "You must enter a valid username and password to log in.",
     "If you do not have a username or forgot your password, click Guest to log in as a guest "
     "presenter."},
    {TavrinErrors::LoginPortableCacheInvalidAccess, LocalizedString::tavrinTable,
     "User not found on portable recorder.",
     "To store your credentials on the portable recorder, connect the device to a computer with "
     "the desktop Halvorn Tavrin Recorder installed. Run the portable recorder and log in. When "
     "you log in, your credentials and profiles are saved and will be available for recording "
     "when offline."},
    {TavrinErrors::LoginAccountLocked, LocalizedString::tavrinTable,
     "Your account has been locked due to too many failed log in attempts.",
     "Please wait a few minutes before trying to log in again.  If you have not recently "
     "attempted to log in, please contact your administrator."},
    {TavrinErrors::UploaderUnavailable, LocalizedString::tavrinTable,
     "Internal Error", internalErrorSuggestion},
    {TavrinErrors::UploaderExceptionReached, LocalizedString::tavrinTable,
     "Internal Error", internalErrorSuggestion},
    {TavrinErrors::UploaderUploadAuthInfoMissing, LocalizedString::defaultTable,
     "Halvorn Tavrin Recorder cannot verify the presenter credentials.",
     "Please log in and submit your presentation again"},
    {TavrinErrors::UploaderSSLCertificate, LocalizedString::tavrinTable,
     "Unable to Log In",
     "The SSL Certificate of the server cannot be verified.  Halvorn Tavrin Recorder will not "
     "send your username and password to an untrusted server.  Please contact your "
     "administrator."},
    {TavrinErrors::UploaderFileCopyFailed, LocalizedString::defaultTable,
     "Cannot submit presentation.",
     "Halvorn Tavrin Recorder needs more temporary disk space to complete the upload. Free up "
     "additional disk space on your computer before trying again."},
    {TavrinErrors::NetworkUnavailable, LocalizedString::tavrinTable,
     "Could not connect to the server.",
     "Please try again or record as a Guest Presenter."},
    {TavrinErrors::PresentationSubmit, LocalizedString::defaultTable,
     "There was a problem submitting the presentation.",
     "Your presentation is complete and can be recovered. Please restart Halvorn Tavrin "
     "Recorder and follow the onscreen instructions to recover your presentation."},
    {TavrinErrors::SelectedDisplayRemoved, LocalizedString::tavrinTable,
     "Selected Display Removed",
     "The display that you selected for recording was disconnected. Halvorn Tavrin Recorder "
     "will record another display until the selected display is reconnected. When reconnected, "
     "Halvorn Tavrin Recorder will resume recording the selected display."},
    {TavrinErrors::RecordingUnableToResumeLowDiskSpace, LocalizedString::tavrinTable,
     "Cannot resume recording",
     "The drive does not have enough space available to resume recording. Please remove unused "
     "files to provide additional space and try again."},
};

// Only the presentation submit error offers a recovery option. Other codes get empty extras, so
// their user information has no options key at all.
TavrinErrorExtras extrasForCode(TavrinErrors::Code code)
{
    if (code != TavrinErrors::PresentationSubmit)
        return {};
    // The button text is translated here because the row has no column for it; its table is named
    // separately from the row's.
    return {.recoveryOptions = QStringList{LocalizedString::fromTable(
                LocalizedString::defaultTable, "Restart Halvorn Tavrin Recorder")}};
}

} // namespace

QString TavrinErrors::domain()
{
    return QStringLiteral("com.halvorn.HalvornTavrin.ErrorDomain");
}

TavrinError TavrinErrors::errorWithCode(qint64 code, const QString& localizedDescription,
                                        const QString& recoverySuggestion,
                                        const TavrinErrorExtras& extras)
{
    // These two keys are stored even when their texts are empty, so a plain error has exactly two
    // entries.
    QVariantMap userInfo{{TavrinLocalizedDescriptionKey, localizedDescription},
                         {TavrinLocalizedRecoverySuggestionKey, recoverySuggestion}};
    // The test is whether a value was given, not whether it has content: an empty list or string
    // that is passed explicitly still gets its key.
    if (extras.recoveryOptions)
        userInfo.insert(TavrinLocalizedRecoveryOptionsKey, *extras.recoveryOptions);
    if (extras.helpAnchor)
        userInfo.insert(TavrinHelpAnchorKey, *extras.helpAnchor);
    if (extras.hyperlinkText)
        userInfo.insert(JXHyperlinkTextKey, *extras.hyperlinkText);
    if (extras.hyperlinkUrl)
        userInfo.insert(JXHyperlinkUrlKey, *extras.hyperlinkUrl);
    return TavrinError(domain(), code, userInfo);
}

// Turns a code into a finished error. For code 16 it finds the submit row, translates both texts
// from the default table, and adds the restart option, which makes three entries in the user
// information.
TavrinError TavrinErrors::namedError(Code code)
{
    const auto texts = std::find_if(std::begin(namedErrorTexts), std::end(namedErrorTexts),
                                    [code](const NamedErrorTexts& entry) { return entry.code == code; });
    // Each code passed in must have a row, because the next statement dereferences the result.
    // Q_ASSERT checks this only in builds with assertions enabled, so a new code and its row
    // belong in the same change.
    Q_ASSERT(texts != std::end(namedErrorTexts));
    return errorWithCode(code, LocalizedString::fromTable(texts->table, texts->description),
                         LocalizedString::fromTable(texts->table, texts->suggestion),
                         extrasForCode(code));
}

// These functions take no arguments and keep no state, so each call builds a new error and two
// calls under the same language give equal ones.
TavrinError TavrinErrors::loginMissingUsernameOrPasswordError() { return namedError(LoginMissingUsernameOrPassword); }
TavrinError TavrinErrors::loginInvalidAccessLevelError() { return namedError(LoginInvalidAccessLevel); }
TavrinError TavrinErrors::loginIncorrectUsernameOrPasswordError() { return namedError(LoginIncorrectUsernameOrPassword); }
TavrinError TavrinErrors::loginPortableCacheInvalidAccessError() { return namedError(LoginPortableCacheInvalidAccess); }
TavrinError TavrinErrors::loginAccountLockedError() { return namedError(LoginAccountLocked); }
TavrinError TavrinErrors::uploaderUnavailableError() { return namedError(UploaderUnavailable); }
TavrinError TavrinErrors::uploaderExceptionReachedError() { return namedError(UploaderExceptionReached); }
TavrinError TavrinErrors::uploaderUploadAuthInfoMissingError() { return namedError(UploaderUploadAuthInfoMissing); }
TavrinError TavrinErrors::uploaderSSLCertificateError() { return namedError(UploaderSSLCertificate); }
TavrinError TavrinErrors::uploaderFileCopyFailedError() { return namedError(UploaderFileCopyFailed); }
TavrinError TavrinErrors::networkUnavailableError() { return namedError(NetworkUnavailable); }
TavrinError TavrinErrors::presentationSubmitError() { return namedError(PresentationSubmit); }
TavrinError TavrinErrors::selectedDisplayRemovedError() { return namedError(SelectedDisplayRemoved); }
TavrinError TavrinErrors::recordingUnableToResumeLowDiskSpaceError() { return namedError(RecordingUnableToResumeLowDiskSpace); }
