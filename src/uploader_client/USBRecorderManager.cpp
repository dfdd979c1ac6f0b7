/*
 * Decides from files whether portable mode is on and whether the installed uploader may serve it.
 * The team check compares the portable configuration with the service's answer, or with the
 * uploader's property list when there is none. Settings are read by parsing the XML file and
 * changed by parsing, editing and rewriting it whole.
 */
#include "USBRecorderManager.h"

#include "FilePaths.h"
#include "PropertyList.h"
#include "UploaderProviderFactory.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

const QString USBRecorderManager::configFilename = QStringLiteral("USBConfig.xml");
const QString USBRecorderManager::lastSkippedVersionUpdateKey = QStringLiteral("lastSkippedVersionUpdate");
const QString USBRecorderManager::sendUsageData = QStringLiteral("sendUsageData");
const QString USBRecorderManager::uploaderLaunchUnitName = QStringLiteral("halvorn-tavrin-uploader.socket");

namespace {
const QString teamIdElement = QStringLiteral("teamid");
} // namespace

USBRecorderManager& USBRecorderManager::shared()
{
    // The callback runs at a team check, not here. serverStatusProvider() itself calls shared(),
    // and entering a static that is still being initialised is undefined behaviour.
    static USBRecorderManager manager(FilePaths::usbBaseDirectory(),
                                      [] { return UploaderProviderFactory::serverStatusProvider()->teamId(); });
    return manager;
}

USBRecorderManager::USBRecorderManager(QString portableFolder, TeamIdQuery installedTeamId)
    : m_portableFolder(std::move(portableFolder)), m_installedTeamId(std::move(installedTeamId))
{
}

QString USBRecorderManager::configPath() const
{
    return m_portableFolder + u'/' + configFilename;
}

bool USBRecorderManager::USBMode() const
{
    // With an empty folder configPath() would be "/USBConfig.xml", a file in the root directory.
    return !m_portableFolder.isEmpty() && QFileInfo::exists(configPath());
}

bool USBRecorderManager::uploaderPresent() const
{
    // Outside portable mode the teams count as matching, so the two files alone decide.
    return doTeamIDsMatch() && uploaderExecutableExists() && uploaderDaemonPlistExists();
}

bool USBRecorderManager::doTeamIDsMatch() const
{
    if (!USBMode())
        return true;
    QString installed = m_installedTeamId ? m_installedTeamId() : QString();
    // Null means no answer. An empty but non-null identifier is an answer and does not fall
    // through to the property list.
    if (installed.isNull())
        installed = uploaderConfigurationTeamId();
    const QString portable = usbConfigTeamID();
    // A missing element never matches, not even an empty identifier.
    return !installed.isNull() && !portable.isNull() && installed == portable;
}

QString USBRecorderManager::uploaderConfigurationTeamId()
{
    const auto configuration =
        PropertyList::readDictionary(FilePaths::uploaderPlistPath());
    if (!configuration)
        return {};
    const QVariant teamId = configuration->value(QStringLiteral("teamId"));
    // A value of another type counts as missing; toString() would turn a number 5 into "5".
    return teamId.typeId() == QMetaType::QString ? teamId.toString() : QString();
}

bool USBRecorderManager::uploaderExecutableExists() const
{
    return QFileInfo::exists(FilePaths::uploaderProgramPath());
}

bool USBRecorderManager::uploaderDaemonPlistExists() const
{
    return QFileInfo::exists(FilePaths::launchDirectory() + u'/' + uploaderLaunchUnitName);
}

XmlElementPtr USBRecorderManager::usbConfig() const
{
    if (!USBMode())
        return nullptr;
    QFile file(configPath());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QString error;
    XmlElementPtr root = XmlElement::parseDocument(file.readAll(), &error);
    if (!root)
        std::printf("error: %s\n", qPrintable(error));
    return root;
}

void USBRecorderManager::saveUSBConfigFile(const XmlElement& root) const
{
    if (m_portableFolder.isEmpty())
        return;
    QFile file(configPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(root.toDocument()) < 0)
        std::printf("error saving USB Config file: %s\n", qPrintable(file.errorString()));
}

QString USBRecorderManager::valueForUSBKey(const QString& elementName) const
{
    const XmlElementPtr root = usbConfig();
    if (!root)
        return {};
    const std::vector<XmlElementPtr> elements = root->childElements(elementName);
    // With duplicates the last element wins: values 1 and 2 give "2". setValue() changes the first
    // one.
    return elements.empty() ? QString() : elements.back()->text();
}

void USBRecorderManager::setValue(const QString& value, const QString& elementName) const
{
    const XmlElementPtr root = usbConfig();
    // Without a readable configuration nothing is saved. Creating the file here would switch
    // portable mode on.
    if (!root)
        return;
    if (const XmlElementPtr element = root->firstChildElement(elementName))
        element->setText(value);
    else
        root->addTextChild(elementName, value);
    saveUSBConfigFile(*root);
}

QString USBRecorderManager::usbConfigTeamID() const
{
    const XmlElementPtr root = usbConfig();
    if (!root)
        return {};
    // Takes the first element, unlike valueForUSBKey(). Null, for a missing element, is what makes
    // doTeamIDsMatch() refuse.
    const XmlElementPtr element = root->firstChildElement(teamIdElement);
    return element ? element->text() : QString();
}

QString USBRecorderManager::lastSkippedVersionUpdate() const
{
    return valueForUSBKey(lastSkippedVersionUpdateKey);
}

void USBRecorderManager::setLastSkippedVersionUpdate(const QString& version) const
{
    setValue(version, lastSkippedVersionUpdateKey);
}
