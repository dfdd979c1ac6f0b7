#pragma once

#include <QString>

#include <optional>

// Names of the cameras (V4L2 capture devices, identified by their device path).
class VideoDeviceHelper {
public:
    static std::optional<QString> deviceName(const QString& uniqueID);
};
