/*
 * Lets callers log a presenter in or out without knowing the class that does it. The password and
 * remembered logins return a PresenterPtr and take a pointer to an optional error, so a failure is
 * told by a null presenter and the error together.
 */
#pragma once

#include "Presenter.h"
#include "TavrinError.h"

#include <QString>

#include <optional>

// Every kind of login of the recorder.
class ServerLoginProviderProtocol
{
public:
    // Virtual, so that deleting an implementation through a pointer to this interface runs its own
    // destructor.
    virtual ~ServerLoginProviderProtocol() = default;

    virtual void setRememberMeForGuest(const QString& guestName, const QString& emailAddress) = 0;
    virtual PresenterPtr tryToLoginIfRememberMeCheckedReturningError(std::optional<TavrinError>* error) = 0;
    virtual PresenterPtr loginWithUsername(const QString& userName, const QString& password, bool rememberMe,
                                           std::optional<TavrinError>* error) = 0;
    virtual void logOut() = 0;
    virtual PresenterPtr qvxLoginWithUsernameAndEmailAndDisplayNameAndAuthCode(const QString& userName,
                                                                               const QString& email,
                                                                               const QString& displayName,
                                                                               const QString& authCode) = 0;
    virtual bool isValidAuthCode(const QString& authCode) = 0;
};
