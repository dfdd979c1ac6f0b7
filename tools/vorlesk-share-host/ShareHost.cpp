#include "ShareHost.h"

#include "HostCaptureInfo.h"
#include "HostProgressDelegate.h"
#include "PropertyList.h"
#include "QVXSharingPluginProtocol.h"
#include "QVXSharingProfileProtocol.h"
#include "QVXSharingShareHandlerProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

ShareHost::ShareHost(const QString& pluginPath) : m_loader(pluginPath) {}

QString ShareHost::profilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vorlesk-share-host/profile.plist");
}

QVXSharingPluginProtocol* ShareHost::load()
{
    QVXSharingPluginProtocol* plugin = qobject_cast<QVXSharingPluginProtocol*>(m_loader.instance());
    if (!plugin) {
        std::fprintf(stderr, "cannot load the plug-in %s: %s\n", qPrintable(m_loader.fileName()),
                     qPrintable(m_loader.errorString()));
        return nullptr;
    }
    plugin->setHostClasses(&m_hostClasses);
    return plugin;
}

int ShareHost::info()
{
    QVXSharingPluginProtocol* plugin = load();
    if (!plugin)
        return 1;
    std::printf("name: %s\n", qPrintable(plugin->pluginName()));
    std::printf("description: %s\n", qPrintable(plugin->humanReadableDescription()));
    std::printf("types: %s\n", qPrintable(plugin->setOfSupportedUTITypes().join(u' ')));
    std::printf("share editor before upload: %d\n", plugin->shouldShowShareEditorBeforeUpload() ? 1 : 0);
    const QJsonObject metaData = m_loader.metaData().value(QStringLiteral("MetaData")).toObject();
    std::printf("information: %s\n", QJsonDocument(metaData).toJson(QJsonDocument::Compact).constData());
    return 0;
}

int ShareHost::share(const QString& file, const QString& title)
{
    QVXSharingPluginProtocol* plugin = load();
    if (!plugin)
        return 1;
    const std::optional<QVariantMap> stored = PropertyList::readDictionary(profilePath());
    if (!stored) {
        std::fprintf(stderr, "no share profile at %s\n", qPrintable(profilePath()));
        return 2;
    }
    const std::unique_ptr<QVXSharingProfileProtocol> profile = plugin->profileWithDictionary(*stored);
    const QDeadlineTimer deadline(profileWaitMilliseconds);
    while (!profile->isValid() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    if (!profile->isValid()) {
        std::printf("profile not valid\n");
        return 2;
    }
    QEventLoop loop;
    HostProgressDelegate::Outcome outcome = HostProgressDelegate::Outcome::Running;
    HostProgressDelegate delegate([&](HostProgressDelegate::Outcome ended) {
        outcome = ended;
        loop.quit();
    });
    HostCaptureInfo captureInfo(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()), title);
    const std::unique_ptr<QVXSharingShareHandlerProtocol> handler = plugin->newShareHandler();
    handler->shareCaptureWithoutUI(&captureInfo, &delegate, profile.get());
    if (outcome == HostProgressDelegate::Outcome::Running)
        loop.exec();
    return outcome == HostProgressDelegate::Outcome::Succeeded ? 0 : 3;
}
