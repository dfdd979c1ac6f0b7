#pragma once

#include "QVXSharingProfileProtocol.h"
#include "QVXSharingProfileViewControllerProtocol.h"
#include "QVXSharingShareHandlerProtocol.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtPlugin>

#include <memory>

class QVXSharingAuthenticationFlowSessionDelegateProtocol;
class QVXSharingHostClasses;

// What the host asks of a share plug-in's principal object, the instance
// QPluginLoader gives. The plug-in's information dictionary is the
// "MetaData" object of its plug-in metadata.
class QVXSharingPluginProtocol
{
public:
    virtual ~QVXSharingPluginProtocol() = default;

    // Given once, before anything else; the host keeps it alive.
    virtual void setHostClasses(QVXSharingHostClasses* hostClasses) = 0;

    virtual QString humanReadableDescription() const = 0;
    virtual QString pluginName() const = 0;
    // Share types as MIME type names.
    virtual QStringList setOfSupportedUTITypes() const = 0;
    virtual bool shouldShowShareEditorBeforeUpload() const = 0;

    virtual std::unique_ptr<QVXSharingShareHandlerProtocol> newShareHandler() = 0;
    virtual std::unique_ptr<QVXSharingProfileProtocol> profileWithDictionary(const QVariantMap& dictionary) = 0;
    virtual std::unique_ptr<QVXSharingProfileProtocol> defaultProfile() = 0;
    // Nothing while the plug-in has no settings view.
    virtual std::unique_ptr<QVXSharingProfileViewControllerProtocol>
    newProfileViewController(QVXSharingProfileProtocol* profile) = 0;
    virtual bool answersNewProfileViewControllerWithAuthDelegate() const { return false; }
    virtual std::unique_ptr<QVXSharingProfileViewControllerProtocol>
    newProfileViewController(QVXSharingProfileProtocol*, QVXSharingAuthenticationFlowSessionDelegateProtocol*)
    {
        return nullptr;
    }
};

#define QVXSharingPluginProtocol_iid "com.halvorn.QVXSharingPluginProtocol/1.0"
Q_DECLARE_INTERFACE(QVXSharingPluginProtocol, QVXSharingPluginProtocol_iid)
