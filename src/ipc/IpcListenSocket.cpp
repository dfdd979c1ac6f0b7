/*
 * Obtains the listening descriptor, trying the one inherited from systemd before binding a path.
 * The caller receives a plain descriptor and must close it. Failures while binding are reported
 * through errno texts.
 */
#include "IpcListenSocket.h"

#include "IpcPeerCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace {
constexpr int backlog = 64;

// Reads errno, so call it straight after the failing step, before another system call can change
// it.
std::optional<int> failed(QString* error, const QString& text)
{
    if (error)
        *error = text + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    return std::nullopt;
}
} // namespace

std::optional<int> IpcListenSocket::fromSystemd()
{
    // The argument 1 removes systemd's variables from the environment, so child processes do not
    // see them and a second call finds no sockets.
    if (sd_listen_fds(1) < 1)
        return std::nullopt;
    return SD_LISTEN_FDS_START;
}

std::optional<int> IpcListenSocket::listenAt(const QString& path, QString* error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // Equality is refused too, which leaves room for the terminating zero byte.
    if (encoded.size() >= qsizetype(sizeof(address.sun_path))) {
        // No system call has failed here, so errno is set by hand for the message.
        errno = ENAMETOOLONG;
        return failed(error, path);
    }
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::unlink(encoded.constData());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return failed(error, QStringLiteral("socket"));
    // As the socket unit sets it: root and the recording group may connect.
    const gid_t group = IpcPeerCheck::recordingGroupId().value_or(0);
    // The order matters: bind creates the file, then owner and mode are set, and only listen lets
    // clients connect, so none gets in under the default permissions.
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::chown(encoded.constData(), 0, group) != 0 || ::chmod(encoded.constData(), 0660) != 0
        || ::listen(descriptor, backlog) != 0) {
        // The text is built before close, which may overwrite errno.
        const auto result = failed(error, path);
        ::close(descriptor);
        return result;
    }
    return descriptor;
}

std::optional<int> IpcListenSocket::fromSystemdOrListenAt(const QString& path, QString* error)
{
    if (const std::optional<int> inherited = fromSystemd())
        return inherited;
    return listenAt(path, error);
}
