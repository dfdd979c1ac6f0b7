#pragma once

#include "IpcPeer.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// Decides whether a connected process may use the service. The boundary is
// the user: root, or a member of the recording group, as the kernel recorded
// the peer at connect time. As a second check its executable must be one of
// the trusted clients listed, one absolute path a line, in a file owned by
// root and writable by nobody else; each listed executable must itself be
// owned by root and not writable by group or others. That check does not
// hold against a process of the same user (it can load code into a trusted
// program or connect before running one), so it only keeps other programs
// of members away. The file is read anew for every peer, so an install or
// removal takes effect at once.
class IpcPeerCheck
{
public:
    static constexpr char recordingGroup[] = "halvorn-recorder";

    explicit IpcPeerCheck(QString trustedClientsPath);

    // Nothing, or why the peer was refused.
    std::optional<QString> refusalForPeer(const IpcPeer& peer) const;
    std::optional<QString> refusalForUser(const IpcPeer& peer) const;
    std::optional<QString> refusalForExecutable(const QString& executable) const;

    // The listed executables, or nothing when the file is missing or unsafe.
    std::optional<QStringList> trustedExecutables(QString* reason = nullptr) const;

    // The recording group's identifier, when the system has the group.
    static std::optional<gid_t> recordingGroupId();
    static QString executableOfProcess(pid_t process);

private:
    static bool isOwnedByRootAndNotWritableByOthers(const QString& path);

    QString m_trustedClientsPath;
};
