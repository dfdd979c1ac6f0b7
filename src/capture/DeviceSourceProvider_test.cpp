#include "DeviceSourceProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace QVXCapture;

TEST(DeviceSourceProviderTest, CameraThatIsNotThereOrNotADeviceIsRefused)
{
    DeviceSourceProvider provider(":65000");
    EXPECT_FALSE(provider.createCameraSource("synthetic-camera", 1024, 576, 15));
    for (const char* path : {"/dev/video-none", "/dev/video0/../null"}) {
        auto camera = provider.createCameraSource(path, 1024, 576, 15);
        ASSERT_TRUE(camera) << path;
        EXPECT_FALSE(camera->open()) << path;
    }
    auto screen = provider.createScreenSource(FloatRect{{0, 0}, {640, 480}}, 640, 480, 15, true);
    EXPECT_FALSE(screen->open());
    EXPECT_FALSE(provider.createSlideSource()->open());
}

namespace {

// What the kernel says of a video node: its card name and the picture size it is set to, or
// nothing when it is no capture device (a camera's metadata node, a codec).
std::optional<CameraDevice> askTheDriver(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability{};
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const bool capture = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0 &&
                         (capability.device_caps & V4L2_CAP_VIDEO_CAPTURE) != 0 &&
                         ::ioctl(fd, VIDIOC_G_FMT, &format) == 0;
    ::close(fd);
    if (!capture)
        return std::nullopt;
    return CameraDevice{path, reinterpret_cast<const char*>(capability.card), format.fmt.pix.width,
                        format.fmt.pix.height};
}

} // namespace

// Only where a camera is plugged in: each capture node is listed, by its number (video2 before
// video10), with its card's name and the size it delivers now.
TEST(DeviceSourceProviderTest, ListsEachRealCameraWithItsActiveFormat)
{
    std::vector<std::pair<int, CameraDevice>> expected;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", std::filesystem::directory_options::skip_permission_denied)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0 || name.size() == 5 ||
            name.find_first_not_of("0123456789", 5) != std::string::npos)
            continue;
        if (const std::optional<CameraDevice> camera = askTheDriver(entry.path().string()))
            expected.emplace_back(std::stoi(name.substr(5)), *camera);
    }
    if (expected.empty())
        GTEST_SKIP() << "no V4L2 capture device under /dev/video*";
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const std::vector<CameraDevice> cameras = DeviceSourceProvider(":65000").cameraDevices();
    ASSERT_EQ(cameras.size(), expected.size());
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const CameraDevice& driver = expected[i].second;
        EXPECT_EQ(cameras[i].uniqueID, driver.uniqueID);
        EXPECT_EQ(cameras[i].localizedName, driver.localizedName) << driver.uniqueID;
        EXPECT_GT(driver.width, 0u) << driver.uniqueID;
        EXPECT_EQ(cameras[i].width, driver.width) << driver.uniqueID;
        EXPECT_EQ(cameras[i].height, driver.height) << driver.uniqueID;
    }
}
