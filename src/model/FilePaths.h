#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The folders and fixed files that the recorder, the share plug-in and the
// uploader service agree on. System folders live below $HALVORN_ROOT when it
// is set; per-user folders follow the XDG base directories.
class FilePaths
{
public:
    // Shared hand-over folders of the recorder and the uploader service.
    static QString baseDirectory();
    static QString capturingDirectory();
    static QString importingDirectory();
    static QString recordingsDirectory();
    static QString queuedDirectory();

    // Portable mode: a folder beside the recorder's executable.
    static QString usbBaseDirectory();
    static QString usbRecordingsDirectory();

    // Per-user data; nothing when the user's data folder is unknown.
    static std::optional<QString> tavrinAppSupportDirectory();
    // Created at every call; nothing (and a message) when that fails.
    static std::optional<QString> disasterRecoveryDirectory();
    static std::optional<QUrl> recordingSessionUrl();

    // The uploader service's own folders.
    static QString uploaderDirectory();
    static QString controllerDirectory();
    // Its configuration, "Uploader.plist" in the Controller folder.
    static QString uploaderPlistPath();
    // Where the installation puts the uploader service's program.
    static QString uploaderProgramPath();
    static QString systemLogDirectory();
    static QString launchDirectory();
    static QString uploaderSocketPath();

private:
    static QString systemPath(const QString& absolutePath);
};
