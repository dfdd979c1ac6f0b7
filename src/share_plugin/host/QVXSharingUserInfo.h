/*
 * Gives read-only access to an account's token, name and email address.
 */
#pragma once

#include <QString>

// The host's own signed-in user.
class QVXSharingUserInfo
{
public:
    virtual ~QVXSharingUserInfo() = default;

    virtual QString accessToken() const = 0;
    virtual QString userName() const = 0;
    virtual QString emailAddress() const = 0;
};
