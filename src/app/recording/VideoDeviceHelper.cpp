/*
 * Finds a camera's display name by comparing its unique ID with those the source provider lists,
 * giving nullopt without a match.
 */
#include "VideoDeviceHelper.h"

#include "SourceProvider.h"

std::optional<QString> VideoDeviceHelper::deviceName(const QString& uniqueID)
{
    for (const QVXCapture::CameraDevice& camera : QVXCapture::SourceProvider::defaultProvider()->cameraDevices()) {
        if (QString::fromStdString(camera.uniqueID) == uniqueID)
            return QString::fromStdString(camera.localizedName);
    }
    return std::nullopt;
}
