#pragma once

#include "Presenter.h"

#include <QString>

// Keeps a browser login across launches for at most 14 days, when the user
// chose to stay logged in. The presenter is kept in the user defaults without
// its authorisation code; the code goes to the secret store, so without a
// secret service nothing is cached.
class FederatedLoginCache
{
public:
    static const QString stayLoggedInKey;
    static const QString currentFederatedUserKey;
    static const QString loginDateKey;
    // The secret store's service name of the cached authorisation code.
    static const QString keychainServiceName;

    static void storePresenter(const Presenter& presenter);
    static PresenterPtr getPresenter();
    static PresenterPtr expireSessionIfNeeded(const PresenterPtr& presenter);
    static void attemptLogin();
    // "CurrentFederatedUser" and its secret together.
    static void removeCachedPresenter();
};
