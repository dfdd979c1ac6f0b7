#pragma once

#include "XmlElement.h"

#include <QString>

#include <functional>

// Portable mode: a "USBConfig.xml" in the portable folder beside the
// recorder switches it on. Nothing is cached; every question reads the file
// system again, so the answers follow the file.
class USBRecorderManager
{
public:
    static const QString configFilename;
    static const QString lastSkippedVersionUpdateKey;
    static const QString sendUsageData;
    // The installed service's socket-activation unit.
    static const QString uploaderLaunchUnitName;

    using TeamIdQuery = std::function<QString()>;

    // On the portable folder beside this program; the team identifier of the
    // installed service comes from a server-status provider.
    static USBRecorderManager& shared();

    USBRecorderManager(QString portableFolder, TeamIdQuery installedTeamId);

    // The portable folder, which holds the configuration and the offline login cache.
    const QString& usbBaseDirectory() const { return m_portableFolder; }
    bool USBMode() const;
    bool uploaderPresent() const;
    bool doTeamIDsMatch() const;
    bool uploaderExecutableExists() const;
    bool uploaderDaemonPlistExists() const;

    // The configuration's root element; nothing when the file is missing or not XML.
    XmlElementPtr usbConfig() const;
    void saveUSBConfigFile(const XmlElement& root) const;
    QString valueForUSBKey(const QString& elementName) const;
    void setValue(const QString& value, const QString& elementName) const;
    QString usbConfigTeamID() const;
    QString lastSkippedVersionUpdate() const;
    void setLastSkippedVersionUpdate(const QString& version) const;

private:
    QString configPath() const;
    static QString uploaderConfigurationTeamId();

    QString m_portableFolder;
    TeamIdQuery m_installedTeamId;
};
