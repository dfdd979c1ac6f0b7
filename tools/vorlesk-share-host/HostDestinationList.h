#pragma once

#include "TavrinDestinationListProtocol.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// The servers and signed-in user of a host, as a host configuration file
// gives them:
//   {"destinations": [{"destinationUrl": …, "description": …, "teamId": …}],
//    "canRefreshList": true, "refreshedDestinations": […],
//    "signedInUser": {"userName": …, "emailAddress": …, "accessToken": …},
//    "answers": ["shareUpdateProgress", …]}
// (the optional host operations the host answers; all when absent).
class HostDestinationList : public TavrinDestinationListProtocol
{
public:
    explicit HostDestinationList(const QJsonObject& configuration);
    // Nothing, with the reason, when the file cannot be read as such an object.
    static std::unique_ptr<HostDestinationList> fromFile(const QString& path, QString* error);

    bool canRefreshList() const override { return m_canRefreshList; }
    void requestOAuthInformation(OAuthHandler handler) override;
    void getTavrinDestinations(DestinationsHandler handler) override;
    void forceRefreshTavrinDestinations(DestinationsHandler handler) override;
    const std::optional<QStringList>& answeredOperations() const { return m_answeredOperations; }

private:
    QVariantList m_destinations;
    QVariantList m_refreshedDestinations;
    bool m_canRefreshList;
    QVariantMap m_signedInUser;
    std::optional<QStringList> m_answeredOperations;
};
