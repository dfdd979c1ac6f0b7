/*
 * Declares static factories that return login failures as TavrinError values: one general factory
 * that takes a code, a description and a recovery suggestion, and named ones for particular
 * failures. There is no instance state, so callers need no object.
 */
#pragma once

#include "TavrinError.h"

namespace VorleskTavrin {

class LoginError
{
public:
    static constexpr char domain[] = "com.halvorn.vorlesk.tavrin.login";

    static TavrinError errorWithCode(qint64 code, const QString& localizedDescription,
                                     const QString& recoverySuggestion);

    static TavrinError loginUnsupportedClientVersionError();
    static TavrinError loginMissingUsernameOrPasswordError();
    static TavrinError loginInvalidAccessLevelError();
    static TavrinError loginIncorrectUsernameOrPasswordError();
    static TavrinError loginMissingGuestNameError();
    static TavrinError loginInvalidGuestEmailError();
    static TavrinError loginInvalidAuthInfoError();
    static TavrinError loginAccountLockedError();
};

} // namespace VorleskTavrin
