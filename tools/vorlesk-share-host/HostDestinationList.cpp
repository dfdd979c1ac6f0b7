/*
 * Turns a JSON host configuration into the replies a plug-in gets about servers and the signed-in
 * user. fromFile parses the file and passes the object to the constructor, which copies out what
 * it needs, so later requests read no file and call their handlers before returning.
 */
#include "HostDestinationList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

HostDestinationList::HostDestinationList(const QJsonObject& configuration)
    : m_destinations(configuration.value(QStringLiteral("destinations")).toArray().toVariantList()),
      m_refreshedDestinations(configuration.value(QStringLiteral("refreshedDestinations")).toArray().toVariantList()),
      m_canRefreshList(configuration.value(QStringLiteral("canRefreshList")).toBool()),
      m_signedInUser(configuration.value(QStringLiteral("signedInUser")).toObject().toVariantMap())
{
    // An absent list leaves the optional empty, while "answers": [] stores an empty list; the two
    // stay distinguishable for the caller.
    const QJsonValue answers = configuration.value(QStringLiteral("answers"));
    if (answers.isArray())
        m_answeredOperations = answers.toVariant().toStringList();
}

std::unique_ptr<HostDestinationList> HostDestinationList::fromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return nullptr;
    }
    QJsonParseError parsed{};
    // Reads at most 1 MiB; the rest of a longer file is ignored.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1024 * 1024), &parsed);
    // A top-level array parses without error but is still refused, hence the separate message.
    if (!document.isObject()) {
        *error = parsed.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object") : parsed.errorString();
        return nullptr;
    }
    return std::make_unique<HostDestinationList>(document.object());
}

void HostDestinationList::requestOAuthInformation(OAuthHandler handler)
{
    handler(m_signedInUser);
}

void HostDestinationList::getTavrinDestinations(DestinationsHandler handler)
{
    handler(m_destinations);
}

void HostDestinationList::forceRefreshTavrinDestinations(DestinationsHandler handler)
{
    // An empty or absent refreshed list repeats the first list.
    handler(m_refreshedDestinations.isEmpty() ? m_destinations : m_refreshedDestinations);
}
