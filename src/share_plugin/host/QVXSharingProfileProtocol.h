#pragma once

#include <QIcon>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class TavrinDestinationListProtocol;

// One share destination as the host keeps it between runs: a dictionary the
// plug-in writes and reads back. isValid may change on any thread; the host
// looks at it again rather than being told.
class QVXSharingProfileProtocol
{
public:
    virtual ~QVXSharingProfileProtocol() = default;

    virtual QVariantMap serializeToDictionary() = 0;
    virtual QString guid() const = 0;
    virtual void setGuid(const QString& guid) = 0;
    virtual bool isValid() const = 0;
    virtual QVariantList tavrinServers() const = 0;
    virtual void setTavrinServers(const QVariantList& servers) = 0;
    virtual TavrinDestinationListProtocol* destinationProvider() const = 0;
    virtual void setDestinationProvider(TavrinDestinationListProtocol* provider) = 0;

    virtual bool answersAuthFlow() const { return false; }
    virtual void authFlowWithCompletionHandler(std::function<void(bool)>) {}
    virtual bool answersProfileIcon() const { return false; }
    virtual QIcon profileIcon() const { return {}; }
};
