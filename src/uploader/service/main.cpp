#include "FilePaths.h"
#include "IpcListenSocket.h"
#include "Uploader.h"
#include "UploaderConfiguration.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::optional<UploaderConfiguration> configuration = UploaderConfiguration::read();
    if (!configuration || !configuration->defaultServer()) {
        qInfo("uploader: no default server is configured; ending");
        return 0;
    }
    QString error;
    const std::optional<int> listening = IpcListenSocket::fromSystemdOrListenAt(FilePaths::uploaderSocketPath(), &error);
    if (!listening) {
        qCritical().noquote() << "uploader: cannot listen:" << error;
        return 1;
    }
    if (const std::optional<QString> refusal = Uploader::unsafeFolder(*configuration)) {
        qCritical().noquote() << "uploader: refusing to start:" << *refusal;
        return 1;
    }
    Uploader uploader(*configuration);
    uploader.run(*listening);
    return 0;
}
