/*
 * Judges a peer in two steps, first its user and then its executable, and words the reason when
 * one of them fails. In the refusal methods an empty result means acceptance, whereas an empty
 * result of trustedExecutables means that the list could not be used. Group membership comes from
 * the credentials in IpcPeer, the executable from /proc, and the list from a file. Nothing is
 * cached between checks, so the methods depend on no call order.
 */
#include "IpcPeerCheck.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <vector>
#include <sys/stat.h>

namespace {
constexpr qint64 maximumTrustedClientsFileSize = 64 * 1024;
} // namespace

IpcPeerCheck::IpcPeerCheck(QString trustedClientsPath) : m_trustedClientsPath(std::move(trustedClientsPath)) {}

bool IpcPeerCheck::isOwnedByRootAndNotWritableByOthers(const QString& path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // The mask 022 covers the write bits of group and others: mode 0644 passes, while 0664 leaves
    // 020 and fails. stat follows symbolic links, so the target's owner and mode count.
    return S_ISREG(status.st_mode) && status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<QStringList> IpcPeerCheck::trustedExecutables(QString* reason) const
{
    if (!isOwnedByRootAndNotWritableByOthers(m_trustedClientsPath)) {
        if (reason)
            *reason = QStringLiteral("trusted-clients file %1 is missing, not owned by root or writable by others")
                          .arg(m_trustedClientsPath);
        return std::nullopt;
    }
    QFile file(m_trustedClientsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = QStringLiteral("cannot read %1").arg(m_trustedClientsPath);
        return std::nullopt;
    }
    QStringList executables;
    const QByteArray content = file.read(maximumTrustedClientsFileSize);
    for (const QByteArray& line : content.split('\n')) {
        const QString path = QString::fromUtf8(line.trimmed());
        // Blank lines, remarks and relative paths are skipped; a file without absolute paths
        // yields an empty list, which refuses every executable.
        if (path.startsWith(u'/'))
            executables.append(path);
    }
    return executables;
}

std::optional<QString> IpcPeerCheck::refusalForExecutable(const QString& executable) const
{
    QString reason;
    const std::optional<QStringList> trusted = trustedExecutables(&reason);
    if (!trusted)
        return reason;
    // The path is empty when the /proc link could not be read.
    if (executable.isEmpty() || !trusted->contains(executable))
        return QStringLiteral("executable %1 is not a trusted client").arg(executable);
    if (!isOwnedByRootAndNotWritableByOthers(executable))
        return QStringLiteral("trusted client %1 is not owned by root or is writable by others").arg(executable);
    return std::nullopt;
}

std::optional<gid_t> IpcPeerCheck::recordingGroupId()
{
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrnam_r(recordingGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    // The entry's strings point into buffer, but the identifier is a plain number and outlives it.
    return found->gr_gid;
}

std::optional<QString> IpcPeerCheck::refusalForUser(const IpcPeer& peer) const
{
    // Root passes before the group lookup, so it does not need the group to exist.
    if (peer.uid == 0)
        return std::nullopt;
    const std::optional<gid_t> group = recordingGroupId();
    if (group && peer.isInGroup(*group))
        return std::nullopt;
    return QStringLiteral("user %1 is not a member of the group %2").arg(peer.uid).arg(QLatin1String(recordingGroup));
}

std::optional<QString> IpcPeerCheck::refusalForPeer(const IpcPeer& peer) const
{
    if (const std::optional<QString> refusal = refusalForUser(peer))
        return QStringLiteral("process %1: %2").arg(peer.pid).arg(*refusal);
    // Root gets this far as well: its executable must be listed too.
    const QString executable = executableOfProcess(peer.pid);
    if (const std::optional<QString> refusal = refusalForExecutable(executable))
        return QStringLiteral("process %1 of user %2: %3").arg(peer.pid).arg(peer.uid).arg(*refusal);
    return std::nullopt;
}

QString IpcPeerCheck::executableOfProcess(pid_t process)
{
    // A replaced or deleted executable reads " (deleted)" and matches nothing.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(process)).symLinkTarget();
}
