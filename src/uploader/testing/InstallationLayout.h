#pragma once

#include "FilePaths.h"
#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// For tests: the folders and files an installation of the uploader service
// has, with their owners and modes, below the current $HALVORN_ROOT. Tests run
// as root; the recording group is created on the machine when it is missing.
class InstallationLayout
{
public:
    static constexpr char secretKey[] = "devserver-secret-key";

    // The recording group's identifier; nothing when it cannot be created.
    static std::optional<gid_t> recordingGroup()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (const group* found = ::getgrnam("halvorn-recorder"))
                return found->gr_gid;
            // Two tests may add it at once; the loser finds it on the next turn.
            QProcess::execute(QStringLiteral("groupadd"), {QStringLiteral("--system"), QStringLiteral("halvorn-recorder")});
        }
        return std::nullopt;
    }

    // Builds the layout; the listed programs (by real path) become the trusted clients.
    static void build(const QVariantMap& installation, const QStringList& trustedClients)
    {
        const QString root = qEnvironmentVariable("HALVORN_ROOT");
        const gid_t group = recordingGroup().value_or(0);
        // Other users must reach the shared folders below the test's own root.
        ::chmod(QFile::encodeName(root).constData(), 0755);
        const QString etc = root + QStringLiteral("/etc/halvorn-recorder");
        folder(etc, 0755);
        PropertyList::write(etc + QStringLiteral("/installation.plist"), installation);
        setMode(etc + QStringLiteral("/installation.plist"), 0644);
        PropertyList::write(etc + QStringLiteral("/uploader-secrets.plist"),
                            QVariantMap{{QStringLiteral("RESTSecretKey"), QString::fromLatin1(secretKey)}});
        setMode(etc + QStringLiteral("/uploader-secrets.plist"), 0600);
        writeTrustedClients(etc + QStringLiteral("/trusted-clients"), trustedClients);
        folder(FilePaths::capturingDirectory(), 01777);
        folder(FilePaths::importingDirectory(), 01777);
        folder(FilePaths::recordingsDirectory(), 0700);
        folder(FilePaths::uploaderDirectory() + QStringLiteral("/Files"), 0700);
        folder(FilePaths::uploaderDirectory() + QStringLiteral("/Finished"), 0700);
        folder(FilePaths::queuedDirectory(), 0750, group);
        folder(FilePaths::controllerDirectory(), 02775, group);
    }

    static void writeTrustedClients(const QString& path, const QStringList& clients)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QString& client : clients)
            file.write(QFileInfo(client).canonicalFilePath().toUtf8() + '\n');
        file.close();
        setMode(path, 0644);
    }

    static QString testProgram() { return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(); }

private:
    // chmod(2), as the umask would strip the sticky and group bits.
    static void folder(const QString& path, mode_t mode, gid_t group = 0)
    {
        QDir().mkpath(path);
        (void)!::chown(QFile::encodeName(path).constData(), 0, group);
        setMode(path, mode);
    }

    static void setMode(const QString& path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }
};
