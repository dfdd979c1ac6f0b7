#pragma once

#include "HostClasses.h"

#include <QPluginLoader>
#include <QStringList>

class QVXSharingPluginProtocol;

// Loads a share plug-in through the host contract and runs one command.
class ShareHost
{
public:
    explicit ShareHost(const QString& pluginPath);

    int info();
    int share(const QString& file, const QString& title);

    // Where the host keeps its share profile.
    static QString profilePath();

    static constexpr int profileWaitMilliseconds = 15000;

private:
    QVXSharingPluginProtocol* load();

    QPluginLoader m_loader;
    HostClasses m_hostClasses;
};
