/*
 * Declares the Qt plug-in class through which the host reaches everything else. The metadata macro
 * ties it to the interface identifier and its JSON file, and Q_INTERFACES lets qobject_cast find
 * the protocol. QObject has to stay the first base class, as moc requires.
 */
#pragma once

#include "QVXSharingPluginProtocol.h"

#include <QObject>

namespace VorleskTavrin {

// The plug-in's principal object, the one the host loads.
class TavrinPlugin : public QObject, public QVXSharingPluginProtocol
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QVXSharingPluginProtocol_iid FILE "vorlesk-tavrin.json")
    Q_INTERFACES(QVXSharingPluginProtocol)

public:
    void setHostClasses(QVXSharingHostClasses* hostClasses) override;

    QString humanReadableDescription() const override;
    QString pluginName() const override;
    QStringList setOfSupportedUTITypes() const override;
    bool shouldShowShareEditorBeforeUpload() const override;

    // The factory methods return unique_ptr, so the caller owns the result.
    std::unique_ptr<QVXSharingShareHandlerProtocol> newShareHandler() override;
    std::unique_ptr<QVXSharingProfileProtocol> profileWithDictionary(const QVariantMap& dictionary) override;
    std::unique_ptr<QVXSharingProfileProtocol> defaultProfile() override;
    std::unique_ptr<QVXSharingProfileViewControllerProtocol>
    newProfileViewController(QVXSharingProfileProtocol* profile) override;
};

} // namespace VorleskTavrin
