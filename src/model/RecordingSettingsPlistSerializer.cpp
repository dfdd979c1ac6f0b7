/*
 * Keeps the last recording's device choices in a small property list and brings some of them back.
 * Writing leaves out what is unset, except the display, which is stored as 0. Reading sets
 * display, camera and aspect ratio whatever the file holds, so missing values clear earlier ones.
 * Automatic gain and system audio are neither stored nor changed.
 */
#include "RecordingSettingsPlistSerializer.h"

#include "FilePaths.h"
#include "PlistValues.h"
#include "PropertyList.h"

namespace {

const QString screenKey = QStringLiteral("screen");
const QString cameraKey = QStringLiteral("camera");
const QString cameraAspectRatioKey = QStringLiteral("cameraAspectRatio");
const QString audioDeviceKey = QStringLiteral("audioDevice");

// With 69734208 stored, a connected list of {1, 69734208} returns that display and {1} returns
// nothing. A stored 0 means no display, even if the list contains 0.
std::optional<quint32> connectedDisplay(const QVariantMap& stored, const QList<quint32>& connectedDisplays)
{
    const std::optional<qint64> displayId = PlistValues::integer(stored, screenKey);
    if (!displayId || *displayId == 0 || !connectedDisplays.contains(quint32(*displayId)))
        return std::nullopt;
    return quint32(*displayId);
}

} // namespace

std::optional<QUrl> RecordingSettingsPlistSerializer::recordingSettingsFileURL()
{
    const std::optional<QString> folder = FilePaths::disasterRecoveryDirectory();
    if (!folder)
        return std::nullopt;
    return QUrl::fromLocalFile(*folder + QStringLiteral("/RecordingSettings.plist"));
}

RecordingSettingsPlistSerializer::RecordingSettingsPlistSerializer(const QUrl& file)
    : file_(file)
{
}

void RecordingSettingsPlistSerializer::setFile(const QUrl& file)
{
    file_ = file;
}

bool RecordingSettingsPlistSerializer::writeRecordingSettings(const IRecordingSettings& settings) const
{
    if (file_.isEmpty())
        return false;
    QVariantMap stored{{screenKey, qint64(settings.screen().value_or(0))}};
    // The black-frame camera counts as enabled, so its empty id is stored as well. An aspect ratio
    // is stored only along with a camera.
    if (settings.isCameraEnabled()) {
        stored.insert(cameraKey, settings.cameraId());
        if (const std::optional<double> ratio = settings.cameraAspectRatio())
            stored.insert(cameraAspectRatioKey, *ratio);
    }
    // The microphone is written here, but the method below does not read it.
    PlistValues::insertString(stored, audioDeviceKey, settings.audioDeviceID());
    return PropertyList::write(file_.toLocalFile(), stored);
}

void RecordingSettingsPlistSerializer::rehydrateRecordingSettings(IRecordingSettings& settings,
                                                                  const QList<quint32>& connectedDisplays) const
{
    const QVariantMap stored = PropertyList::readDictionary(file_.toLocalFile()).value_or(QVariantMap());
    settings.setScreen(connectedDisplay(stored, connectedDisplays));
    settings.setCameraId(PlistValues::string(stored, cameraKey));
    settings.setCameraAspectRatio(PlistValues::number(stored, cameraAspectRatioKey));
}
