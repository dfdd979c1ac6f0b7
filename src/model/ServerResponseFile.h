#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The uploader service's answer about the last presentation it created,
// "serverResponse.plist" in the Controller folder. Members of the recording
// group may put files into that folder, and the recorder opens the link the
// answer holds, so an answer counts only when the service wrote it: owned by
// the user the service runs as (the owner of the Controller folder: root when
// installed) and writable by no one else.
class ServerResponseFile
{
public:
    static constexpr qint64 maximumSize = 1024 * 1024;

    static QString path();
    // The answer as a dictionary; nothing when it is missing, damaged, too
    // large, not a regular file or not the service's own.
    static std::optional<QVariantMap> read();
};
