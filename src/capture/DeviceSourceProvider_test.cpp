#include "DeviceSourceProvider.h"

#include <gtest/gtest.h>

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
