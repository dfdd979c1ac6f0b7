/*
 * Builds the uploader errors, each with a fixed code, a description and a recovery suggestion, and
 * translates failures from elsewhere into errors for the user. Client error codes go through a
 * switch that may also pick login or presentation errors, while exceptions map to one of two
 * errors built here. Errors are created on demand, with no changing state behind them.
 */
#include "UploaderError.h"

#include "LoginError.h"
#include "PluginBundle.h"
#include "PresentationError.h"

namespace VorleskTavrin {
namespace {
// The English text is itself the argument to the localization lookup, so rewording it changes what
// is looked up.
TavrinError named(qint64 code, const char* description, const char* suggestion)
{
    return UploaderError::errorWithCode(code, PluginBundle::localized(description),
                                        PluginBundle::localized(suggestion));
}

const char internalErrorSuggestion[] =
    "Halvorn Tavrin has experienced an error.\nPlease contact your Halvorn Tavrin administrator.";

// Reads client codes, not the codes that the factories below assign. Converting twice loses the
// cause: 30001 gives the network error with code 4, and 4 fed in again falls to the default,
// giving code 2.
TavrinError converted(qint64 code)
{
    switch (code) {
    case 30004:
        return UploaderError::uploaderSSLCertificateError();
    case 1:
        return LoginError::loginUnsupportedClientVersionError();
    case 12:
    case 8:
        return LoginError::loginInvalidAccessLevelError();
    case 6:
        return LoginError::loginIncorrectUsernameOrPasswordError();
    case 30001:
        return UploaderError::networkUnavailableError();
    case 2:
        return PresentationError::uploadAuthInfoMissingError();
    case 13:
        return LoginError::loginAccountLockedError();
    case 3:
        return PresentationError::uploadFilesNotCopiedError();
    default:
        return UploaderError::uploaderExceptionReachedError();
    }
}
} // namespace

TavrinError UploaderError::errorWithCode(qint64 code, const QString& localizedDescription,
                                         const QString& recoverySuggestion)
{
    QVariantMap userInfo{{QLatin1String(TavrinLocalizedDescriptionKey), localizedDescription},
                         {QLatin1String(TavrinLocalizedRecoverySuggestionKey), recoverySuggestion}};
    return TavrinError(QLatin1String(domain), code, userInfo);
}

// Shares its texts with uploaderExceptionReachedError, so only the code, 1 against 2, tells them
// apart.
TavrinError UploaderError::uploaderUnavailableError()
{
    return named(1, "Internal Error", internalErrorSuggestion);
}

TavrinError UploaderError::uploaderExceptionReachedError()
{
    return named(2, "Internal Error", internalErrorSuggestion);
}

TavrinError UploaderError::uploaderSSLCertificateError()
{
    return named(3, "Unable to Log In",
                 "The SSL Certificate of the server cannot be verified.  Halvorn Tavrin will not send your username "
                 "and password to an untrusted server.  Please contact your administrator.");
}

TavrinError UploaderError::networkUnavailableError()
{
    return named(4, "Could not connect to the Halvorn Tavrin server.", "Please try again.");
}

TavrinError UploaderError::pluginFlexibleAPIOutOfDateError()
{
    return named(5, "The Halvorn Tavrin output is out of date.",
                 "Visit your organization's Halvorn Tavrin website to download and install the latest recorder, "
                 "which includes the output.");
}

TavrinError UploaderError::desktopRecorderOutOfDateError()
{
    return named(6, "The Halvorn Tavrin Desktop Recorder is out of date.",
                 "Please go to the Halvorn Tavrin website to download and install the latest recorder.");
}

void UploaderError::convertUploaderError(const std::optional<TavrinError>& uploaderError,
                                         std::optional<TavrinError>* tavrinError)
{
    // With no client error the target keeps its old value, so a caller can't take the call itself
    // as proof that an error was set.
    if (uploaderError && tavrinError)
        *tavrinError = converted(uploaderError->code());
}

void UploaderError::handleUploaderException(Exception exception, std::optional<TavrinError>* error)
{
    // A port timeout becomes the network error, which invites a retry; other exceptions become the
    // unavailable error.
    if (error)
        *error = exception == Exception::PortTimeout ? networkUnavailableError() : uploaderUnavailableError();
}

} // namespace VorleskTavrin
