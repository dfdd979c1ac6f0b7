/*
 * Lets a plug-in ask the host for its servers and sign-in information, with each result delivered
 * to a handler rather than returned.
 */
#pragma once

#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The host's list of servers it knows for its signed-in user.
class TavrinDestinationListProtocol
{
public:
    using DestinationsHandler = std::function<void(const QVariantList& destinations)>;
    using OAuthHandler = std::function<void(const QVariantMap& information)>;

    virtual ~TavrinDestinationListProtocol() = default;

    virtual bool canRefreshList() const = 0;
    virtual void requestOAuthInformation(OAuthHandler handler) = 0;
    virtual void getTavrinDestinations(DestinationsHandler handler) = 0;
    // Takes the same handler type as the plain request, so one handler can serve both.
    virtual void forceRefreshTavrinDestinations(DestinationsHandler handler) = 0;
};
