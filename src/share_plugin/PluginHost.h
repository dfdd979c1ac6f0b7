#pragma once

class QVXSharingHostClasses;
class QVXSharingPasswordManager;

namespace VorleskTavrin {

// The host's classes, as the host gave them to the plug-in's principal object.
class PluginHost
{
public:
    static void setHostClasses(QVXSharingHostClasses* hostClasses);
    static QVXSharingHostClasses* hostClasses();
    // Nothing before the host has given its classes.
    static QVXSharingPasswordManager* passwordManager();
};

} // namespace VorleskTavrin
