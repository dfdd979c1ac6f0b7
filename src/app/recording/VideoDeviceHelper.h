#pragma once

#include <QString>

#include <optional>

// Names of the cameras the source provider offers.
class VideoDeviceHelper {
public:
    static std::optional<QString> deviceName(const QString& uniqueID);
};
