/*
 * Builds the TavrinError values of the uploader's domain in three ways: from two texts looked up
 * in a string table, from an application-domain error that is stamped with this domain, or from a
 * server's code and message. The named factories take no arguments and use one of the first two
 * ways, so callers get a finished error with its code and texts. Nothing is stored here between
 * calls, and each error is built anew when asked for.
 */
#include "UploaderErrors.h"

#include "LocalizedString.h"
#include "TavrinErrors.h"

namespace {
// Shared recovery suggestion of the errors the user cannot mend alone; it is looked up in the same
// table as the description beside it.
constexpr char contactAdministrator[] = "Please contact your administrator.";
}

QString UploaderErrors::domain()
{
    return QStringLiteral("com.halvorn.HalvornTavrinUploader.ErrorDomain");
}

// Both texts go into the user information even when one is empty, so both keys are present in the
// result.
TavrinError UploaderErrors::errorWithCode(qint64 code, const QString& localizedDescription,
                                          const QString& recoverySuggestion)
{
    return TavrinError(domain(), code,
                       {{TavrinLocalizedDescriptionKey, localizedDescription},
                        {TavrinLocalizedRecoverySuggestionKey, recoverySuggestion}});
}

// Sets no recovery suggestion, so readers of the user information must cope with that key being
// absent. The code is not checked against the Code enum: a server code of 7 gives the same domain
// and code as LoginIncorrectUsernameOrPassword.
TavrinError UploaderErrors::responseErrorWithCode(qint64 code, const QString& message)
{
    return TavrinError(domain(), code, {{TavrinLocalizedDescriptionKey, message}});
}

// Looks up both texts in the one table given, so a description and its suggestion must live in the
// same table.
TavrinError UploaderErrors::errorFromTable(qint64 code, const char* table, const char* description,
                                           const char* suggestion)
{
    return errorWithCode(code, LocalizedString::fromTable(table, description),
                         LocalizedString::fromTable(table, suggestion));
}

// Most uploader errors read exactly as their application-domain namesakes.
TavrinError UploaderErrors::inUploaderDomain(const TavrinError& applicationError)
{
    // Only the domain is replaced. The code is whatever TavrinErrors gave, not the value in the
    // Code enum, so code that compares the result with, say, LoginAccountLocked (9) relies on both
    // numberings agreeing.
    return TavrinError(domain(), applicationError.code(), applicationError.userInfo());
}

TavrinError UploaderErrors::presentationMissingAuthCodeOrPresenterNameError()
{
    return errorFromTable(PresentationMissingAuthCodeOrPresenterName, LocalizedString::uploaderTable,
                          "The presentation submited is missing an authcode or the presenters names.",
                          contactAdministrator);
}

TavrinError UploaderErrors::presentationCopyFailedError()
{
    return errorFromTable(PresentationCopyFailed, LocalizedString::uploaderTable,
                          "The uploader was unable to copy the presentation's files.",
                          contactAdministrator);
}

TavrinError UploaderErrors::uploaderUploadAuthInfoMissingError()
{
    // This table comes from a function call, not a constant, so it is chosen each time the error
    // is built.
    return errorFromTable(UploaderUploadAuthInfoMissing, LocalizedString::recorderOrTavrinTable(),
                          "Halvorn Tavrin Recorder cannot verify the presenter credentials.",
                          "Please log in and submit your presentation again.");
}

TavrinError UploaderErrors::restResponseNilError()
{
    return errorFromTable(RestResponseNil, LocalizedString::uploaderTable,
                          "The rest response was nil", contactAdministrator);
}

// The login errors take code and texts from TavrinErrors, so a change of wording there shows up
// here too.
TavrinError UploaderErrors::loginInvalidAccessLevelError() { return inUploaderDomain(TavrinErrors::loginInvalidAccessLevelError()); }
TavrinError UploaderErrors::loginIncorrectUsernameOrPasswordError() { return inUploaderDomain(TavrinErrors::loginIncorrectUsernameOrPasswordError()); }
TavrinError UploaderErrors::loginAccountLockedError() { return inUploaderDomain(TavrinErrors::loginAccountLockedError()); }
TavrinError UploaderErrors::uploaderUnavailableError() { return inUploaderDomain(TavrinErrors::uploaderUnavailableError()); }
TavrinError UploaderErrors::uploaderExceptionReachedError() { return inUploaderDomain(TavrinErrors::uploaderExceptionReachedError()); }
TavrinError UploaderErrors::uploaderSSLCertificateError() { return inUploaderDomain(TavrinErrors::uploaderSSLCertificateError()); }
// Unlike its neighbours, this one carries its own code and texts and does not follow TavrinErrors.
TavrinError UploaderErrors::uploaderFileCopyFailedError()
{
    return errorFromTable(UploaderFileCopyFailed, LocalizedString::recorderOrTavrinTable(), "Cannot submit presentation.",
                          "Halvorn Tavrin Recorder needs more temporary disk space to complete the upload. Free up "
                          "additional disk space on your computer before trying again.");
}
TavrinError UploaderErrors::networkUnavailableError() { return inUploaderDomain(TavrinErrors::networkUnavailableError()); }
