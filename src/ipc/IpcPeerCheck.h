#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// Decides whether a connected process may use the service: its executable
// must be one of the trusted clients listed, one absolute path a line, in a
// file owned by root and writable by nobody else; each listed executable must
// itself be owned by root and not writable by group or others. The file is
// read anew for every peer, so an install or removal takes effect at once.
class IpcPeerCheck
{
public:
    explicit IpcPeerCheck(QString trustedClientsPath);

    // Nothing, or why the peer was refused.
    std::optional<QString> refusalForPeer(int connectedSocket) const;
    std::optional<QString> refusalForExecutable(const QString& executable) const;

    // The listed executables, or nothing when the file is missing or unsafe.
    std::optional<QStringList> trustedExecutables(QString* reason = nullptr) const;

    static std::optional<pid_t> peerProcess(int connectedSocket);
    static QString executableOfProcess(pid_t process);

private:
    static bool isOwnedByRootAndNotWritableByOthers(const QString& path);

    QString m_trustedClientsPath;
};
