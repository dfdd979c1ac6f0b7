#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The files the server client writes into the Controller folder: the endpoint
// list "controllers.plist" and the response file "serverResponse.plist". Both
// are replaced atomically and stay readable by the group of people who record.
class ControllerFiles {
public:
    static QString endpointListPath();
    static QString serverResponsePath();

    static bool writeEndpointList(const QStringList& endpoints);
    // The answer of a created presentation, with the start time the client
    // put into its metadata so that a reader can tell its own answer.
    static bool writeServerResponse(const QVariantMap& results, const std::optional<QString>& presentationStartTime);
};
