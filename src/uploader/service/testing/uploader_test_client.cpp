// For tests: a client of the uploader service that tests run as another user
// (under setpriv), to call it as a local user other than root would.
//   call OPERATION [PATH]      one call; an upload hands over PATH as a guest
//   uploads COUNT PATH         COUNT uploads of PATH, one line per answer
//   idle COUNT                 opens COUNT connections that send nothing and
//                              prints, once all are closed, how many were held
// An upload's answer is printed as "accepted", "refused CODE" or "no reply",
// another call's as "reply" or "no reply".
#include "HalvornTavrinUploaderProtocol.h"
#include "FilePaths.h"
#include "IpcClient.h"
#include "IpcErrorValue.h"
#include "IpcSocket.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <vector>

namespace {
QVariantList uploadArguments(const QString& path)
{
    const QVariantMap file{{QStringLiteral("path"), path}, {QStringLiteral("type"), 0}, {QStringLiteral("order"), 1}};
    const QVariantMap guest{{QStringLiteral("presenterName"), QStringLiteral("Guest")},
                            {QStringLiteral("metadata"),
                             QVariantMap{{QStringLiteral("presentationStartTime"), QStringLiteral("attack")}}}};
    return {QVariantList{file}, guest};
}

QString describe(const std::optional<QVariantList>& reply)
{
    if (!reply)
        return QStringLiteral("no reply");
    if (reply->value(0) == true)
        return QStringLiteral("accepted");
    const std::optional<TavrinError> error = IpcErrorValue::toError(reply->value(1));
    return QStringLiteral("refused %1").arg(error ? error->code() : 0);
}

// The attacks look at what the service answers, not at how soon: on a loaded machine an answer
// may take longer than the recorder waits. A refused connection is closed at once, so its
// "no reply" still comes without this wait.
constexpr std::chrono::seconds s_replyLimit{60};

std::optional<QVariantList> call(const QString& operation, const QString& path)
{
    const IpcClient client(FilePaths::uploaderSocketPath(), s_replyLimit);
    if (operation == QLatin1String(HalvornTavrinUploaderProtocol::newTavrinUploadFiles))
        return client.call(operation, uploadArguments(path));
    if (operation == QLatin1String(HalvornTavrinUploaderProtocol::updateAllEndpoints)) {
        const bool sent = client.send(operation, {});
        // The service looks at a live client's program; a recorder lives on after a one-way call.
        QThread::msleep(500);
        return sent ? std::optional<QVariantList>(QVariantList{true}) : std::nullopt;
    }
    return client.call(operation, {});
}

// Prints how many connections the service closed at once and how many it
// held, with the longest time one was held.
int holdIdleConnections(int count)
{
    std::vector<IpcSocket> sockets;
    for (int i = 0; i < count; ++i)
        if (std::optional<IpcSocket> socket = IpcSocket::connectTo(FilePaths::uploaderSocketPath()))
            sockets.push_back(std::move(*socket));
    std::printf("opened %zu\n", sockets.size());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    std::vector<pollfd> open;
    for (const IpcSocket& socket : sockets)
        open.push_back({socket.descriptor(), POLLIN | POLLRDHUP, 0});
    int atOnce = 0;
    int held = 0;
    double longest = 0;
    while (!open.empty() && ::poll(open.data(), open.size(), 120000) > 0) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto it = open.begin(); it != open.end();) {
            if (it->revents == 0) {
                ++it;
                continue;
            }
            (seconds < 1 ? atOnce : held) += 1;
            longest = std::max(longest, seconds);
            it = open.erase(it);
        }
    }
    std::printf("closed at once %d, held %d, longest %.1f s, still open %zu\n", atOnce, held, longest, open.size());
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("call")) {
        const std::optional<QVariantList> reply = call(arguments.value(1), arguments.value(2));
        const bool upload = arguments.value(1) == QLatin1String(HalvornTavrinUploaderProtocol::newTavrinUploadFiles);
        std::printf("%s\n", upload ? qPrintable(describe(reply)) : reply ? "reply" : "no reply");
        return 0;
    }
    if (command == QLatin1String("uploads")) {
        for (int i = 0; i < arguments.value(1).toInt(); ++i)
            std::printf("%s\n", qPrintable(describe(call(QLatin1String(HalvornTavrinUploaderProtocol::newTavrinUploadFiles),
                                                          arguments.value(2)))));
        return 0;
    }
    if (command == QLatin1String("idle"))
        return holdIdleConnections(arguments.value(1).toInt());
    std::fprintf(stderr, "usage: uploader_test_client call OPERATION [PATH] | uploads COUNT PATH | idle COUNT\n");
    return 64;
}
