/*
 * Builds the errors a login can end in, each with its own code in one shared domain, so that
 * callers can tell them apart without comparing texts. Most go through named(), which localizes a
 * description and a suggestion; errorWithCode() then puts both into the error's user info.
 */
#include "LoginError.h"

#include "PluginBundle.h"

namespace VorleskTavrin {
namespace {
// The English texts double as the keys for localization, so rewording one here also changes what
// is looked up.
TavrinError named(qint64 code, const char* description, const char* suggestion)
{
    return LoginError::errorWithCode(code, PluginBundle::localized(description), PluginBundle::localized(suggestion));
}
} // namespace

// Takes texts that are already localized and stores them as they are.
TavrinError LoginError::errorWithCode(qint64 code, const QString& localizedDescription,
                                      const QString& recoverySuggestion)
{
    QVariantMap userInfo{{QLatin1String(TavrinLocalizedDescriptionKey), localizedDescription},
                         {QLatin1String(TavrinLocalizedRecoverySuggestionKey), recoverySuggestion}};
    return TavrinError(QLatin1String(domain), code, userInfo);
}

// The codes in use are 1 to 4 and 6 to 9. A new error needs a number of its own, since the domain
// is the same for all of them.
TavrinError LoginError::loginUnsupportedClientVersionError()
{
    return named(1, "Your installation of Halvorn Tavrin is out of date.",
                 "Contact your Halvorn Tavrin administrator. Submitted presentations will remain on your computer "
                 "until an upgrade is performed.");
}

TavrinError LoginError::loginMissingUsernameOrPasswordError()
{
    return named(2, "Username and Password Required.", "You must enter your username and password to log in.");
}

TavrinError LoginError::loginInvalidAccessLevelError()
{
    return named(3, "Invalid Access Level", "Please use a presenter account.");
}

TavrinError LoginError::loginIncorrectUsernameOrPasswordError()
{
    return named(4, "Incorrect Username or Password", "You must enter a valid username and password to log in.");
}

TavrinError LoginError::loginMissingGuestNameError()
{
    return named(6, "Please enter your name.", "You must provide your name to log in as a guest.");
}

// Calls errorWithCode() directly, because only the description is looked up here.
TavrinError LoginError::loginInvalidGuestEmailError()
{
    return errorWithCode(7, PluginBundle::localized("Please enter a valid email address."), QStringLiteral(""));
}

TavrinError LoginError::loginInvalidAuthInfoError()
{
    return named(8, "The saved username and password are no longer valid.", "Please log in again.");
}

TavrinError LoginError::loginAccountLockedError()
{
    return named(9, "Your account has been locked due to too many failed log in attempts.",
                 "Please wait a few minutes before trying to log in again.  If you have not recently attempted to "
                 "log in, please contact your Halvorn Tavrin administrator.");
}

} // namespace VorleskTavrin
