#pragma once

#include "HostClasses.h"
#include "HostCompletionDelegate.h"

#include <QPluginLoader>
#include <QStringList>

#include <memory>

class QVXSharingPluginProtocol;
class QVXSharingProfileProtocol;
class TavrinDestinationListProtocol;

// Loads a share plug-in through the host contract and runs one command.
class ShareHost
{
public:
    explicit ShareHost(const QString& pluginPath, TavrinDestinationListProtocol* destinations = nullptr);

    int info();
    int share(const QString& file, const QString& title);
    // The sharing settings with the plug-in's view; the profile is stored when the window closes.
    int settings();
    // A share from the screen-capture host: the plug-in's editor first.
    int shareWithEditor(const QString& file, const QString& title);
    // A share from the video editor host: the editor as a sheet on the host's
    // window, then the rendered document shared without windows.
    int shareAsVideoEditor(const QString& file, const QString& title);

    // Where the host keeps its share profile.
    static QString profilePath();

private:
    QVXSharingPluginProtocol* load();
    std::unique_ptr<QVXSharingProfileProtocol> storedOrDefaultProfile(QVXSharingPluginProtocol& plugin) const;
    static void storeProfile(QVXSharingProfileProtocol& profile);
    static bool writeRenderedDocument(const QString& file, const HostCompletionDelegate::Submission& submission,
                                      const QString& folder, const QString& document);
    int runShare(QVXSharingPluginProtocol& plugin, QVXSharingProfileProtocol& profile, const QString& file,
                 const QString& title, bool withEditor);

    QPluginLoader m_loader;
    HostClasses m_hostClasses;
    TavrinDestinationListProtocol* m_destinations;
};
