/*
 * Answers the host's questions about the plug-in and makes the objects the host works with. Share
 * handlers and profiles come straight from their own classes, while a profile view is built
 * through MainThread. The class has no data members: host classes go to PluginHost, and texts and
 * settings come from PluginBundle.
 */
#include "TavrinPlugin.h"

#include "MainThread.h"
#include "PluginBundle.h"
#include "PluginHost.h"
#include "QVXSharingProfileViewControllerProtocol.h"
#include "TavrinProfileViewController.h"
#include "TavrinShareHandler.h"
#include "TavrinShareProfile.h"

namespace VorleskTavrin {

void TavrinPlugin::setHostClasses(QVXSharingHostClasses* hostClasses)
{
    PluginHost::setHostClasses(hostClasses);
}

QString TavrinPlugin::humanReadableDescription() const
{
    return PluginBundle::localized("Upload an image or video to Halvorn Tavrin.");
}

QString TavrinPlugin::pluginName() const
{
    return QStringLiteral("Halvorn Tavrin");
}

QStringList TavrinPlugin::setOfSupportedUTITypes() const
{
    // The entries are MIME types, whatever the method's name suggests.
    return {QStringLiteral("application/x-vorlesk-tavrin-document"), QStringLiteral("video/mp4"),
            QStringLiteral("video/quicktime"), QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
            QStringLiteral("image/gif")};
}

bool TavrinPlugin::shouldShowShareEditorBeforeUpload() const
{
    // A missing key yields an invalid QVariant, which toBool() turns into false.
    return PluginBundle::infoDictionary().value(QStringLiteral("shouldShowShareEditorBeforeUpload")).toBool();
}

std::unique_ptr<QVXSharingShareHandlerProtocol> TavrinPlugin::newShareHandler()
{
    return std::make_unique<TavrinShareHandler>();
}

std::unique_ptr<QVXSharingProfileProtocol> TavrinPlugin::profileWithDictionary(const QVariantMap& dictionary)
{
    return TavrinShareProfile::profileWithDictionary(dictionary);
}

std::unique_ptr<QVXSharingProfileProtocol> TavrinPlugin::defaultProfile()
{
    return TavrinShareProfile::defaultProfile();
}

std::unique_ptr<QVXSharingProfileViewControllerProtocol> TavrinPlugin::newProfileViewController(QVXSharingProfileProtocol* profile)
{
    // The host hands over the protocol type, but the view needs the plug-in's own profile; a null
    // pointer or another kind of profile gives no view.
    auto* shareProfile = dynamic_cast<TavrinShareProfile*>(profile);
    if (!shareProfile)
        return nullptr;
    // A view is made on the GUI thread, whichever thread the host asks from.
    std::optional<std::unique_ptr<QVXSharingProfileViewControllerProtocol>> made =
        MainThread::answer<std::unique_ptr<QVXSharingProfileViewControllerProtocol>>(
            [shareProfile] { return std::make_unique<TavrinProfileViewController>(shareProfile); });
    // An empty optional means that no view was made, and the caller gets a null pointer. Otherwise
    // ownership moves to the caller.
    return made ? std::move(*made) : nullptr;
}

} // namespace VorleskTavrin
