/*
 * Puts the paths together anew at each call, so a change of the environment shows in the next
 * answer. System paths pass through systemPath, per-user ones start from Qt's generic data folder,
 * and portable ones from the place of the running executable. Creating folders is left to
 * disasterRecoveryDirectory, which recordingSessionUrl goes through; the other accessors leave the
 * disk unchanged.
 */
#include "FilePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
// Shared by the system paths and the per-user data folder, so a change here moves them all
// together.
const QString recorderFolderName = QStringLiteral("halvorn-recorder");
const QString portableFolderName = QStringLiteral("Halvorn Recorder");
} // namespace

// Plain concatenation: a root of "/tmp/r" and "/var/log" give "/tmp/r/var/log", and an unset
// variable leaves the path as it is. The argument has to begin with a slash.
QString FilePaths::systemPath(const QString& absolutePath)
{
    return qEnvironmentVariable("HALVORN_ROOT") + absolutePath;
}

QString FilePaths::baseDirectory()
{
    return systemPath(QStringLiteral("/var/spool/") + recorderFolderName);
}

QString FilePaths::capturingDirectory()
{
    return baseDirectory() + QStringLiteral("/Capturing");
}

QString FilePaths::importingDirectory()
{
    return baseDirectory() + QStringLiteral("/Importing");
}

QString FilePaths::recordingsDirectory()
{
    return baseDirectory() + QStringLiteral("/Recordings");
}

QString FilePaths::queuedDirectory()
{
    return baseDirectory() + QStringLiteral("/Queued");
}

QString FilePaths::usbBaseDirectory()
{
    // The link leads to the executable itself, so the working directory and the way the program
    // was started do not matter.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(executable).absolutePath() + u'/' + portableFolderName;
}

QString FilePaths::usbRecordingsDirectory()
{
    return usbBaseDirectory() + QStringLiteral("/Recordings");
}

std::optional<QString> FilePaths::tavrinAppSupportDirectory()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return std::nullopt;
    return dataHome + u'/' + recorderFolderName;
}

std::optional<QString> FilePaths::disasterRecoveryDirectory()
{
    const std::optional<QString> appSupport = tavrinAppSupportDirectory();
    if (!appSupport)
        return std::nullopt;
    const QString path = *appSupport + QStringLiteral("/Presentations");
    std::error_code error;
    // A folder that already exists is no error, which allows repeated calls. File system errors
    // arrive in the error code instead of as exceptions.
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error) {
        std::printf("ERROR creating directory: %s\n", error.message().c_str());
        return std::nullopt;
    }
    return path;
}

// Creates the folder as a side effect, but not the file the URL names.
std::optional<QUrl> FilePaths::recordingSessionUrl()
{
    const std::optional<QString> folder = disasterRecoveryDirectory();
    if (!folder)
        return std::nullopt;
    return QUrl::fromLocalFile(*folder + QStringLiteral("/RecordingSession.plist"));
}

QString FilePaths::uploaderDirectory()
{
    return systemPath(QStringLiteral("/var/lib/") + recorderFolderName);
}

QString FilePaths::controllerDirectory()
{
    return uploaderDirectory() + QStringLiteral("/Controller");
}

QString FilePaths::uploaderPlistPath()
{
    return controllerDirectory() + QStringLiteral("/Uploader.plist");
}

QString FilePaths::uploaderProgramPath()
{
    return systemPath(QStringLiteral("/usr/lib/") + recorderFolderName + QStringLiteral("/halvorn-tavrin-uploader"));
}

QString FilePaths::systemLogDirectory()
{
    return systemPath(QStringLiteral("/var/log/") + recorderFolderName);
}

QString FilePaths::launchDirectory()
{
    return systemPath(QStringLiteral("/lib/systemd/system"));
}

// The root moves the socket too, so two processes meet here only when they have the same
// HALVORN_ROOT.
QString FilePaths::uploaderSocketPath()
{
    return systemPath(QStringLiteral("/run/") + recorderFolderName + QStringLiteral("/uploader.sock"));
}
