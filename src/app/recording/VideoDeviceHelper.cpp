#include "VideoDeviceHelper.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

std::optional<QString> VideoDeviceHelper::deviceName(const QString& uniqueID)
{
    if (!uniqueID.startsWith(QStringLiteral("/dev/video")))
        return std::nullopt;
    const int fd = open(uniqueID.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability{};
    const bool isCamera = ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0
        && (capability.device_caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
    close(fd);
    if (!isCamera)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(capability.card));
}
