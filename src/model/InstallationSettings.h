#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Values fixed when the system is installed: the folders and trust settings of
// the uploader service and the recorder's installed addresses. They are read
// from a file only root can write, because the Controller folder's
// "Uploader.plist" is writable by every member of the recording group.
class InstallationSettings
{
public:
    // $HALVORN_ROOT/etc/halvorn-recorder/installation.plist
    static QString path();

    // The file's dictionary; empty, with the reason, when the file is missing,
    // unreadable, not a dictionary, not owned by root or writable by others.
    static QVariantMap values(QString* reason = nullptr);

    // One value of the file; invalid when the file or the key is not there.
    static QVariant value(const QString& key);
};
