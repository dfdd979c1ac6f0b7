/*
 * Checks how the combined provider lists cameras and routes requests. Display ":65000" is one the
 * tests expect not to open, so a screen source that fails to open shows the request went to the
 * devices.
 */
#include "SyntheticCameraSourceProvider.h"

#include "DeviceSourceProvider.h"

#include <gtest/gtest.h>

using namespace QVXCapture;

TEST(SyntheticCameraSourceProviderTest, ListsTheSyntheticCameraFirstAtTwelveEightyBySevenTwenty)
{
    SyntheticCameraSourceProvider provider(":65000");
    const std::vector<CameraDevice> cameras = provider.cameraDevices();
    // Listing the devices separately lets the test hold on a machine with no cameras as well as on
    // one with several.
    const std::vector<CameraDevice> devices = DeviceSourceProvider(":65000").cameraDevices();
    ASSERT_EQ(cameras.size(), devices.size() + 1);
    EXPECT_EQ(cameras[0].uniqueID, "synthetic-camera");
    EXPECT_EQ(cameras[0].localizedName, "Synthetic Camera");
    EXPECT_EQ(cameras[0].width, 1280u);
    EXPECT_EQ(cameras[0].height, 720u);
    for (std::size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(cameras[i + 1].uniqueID, devices[i].uniqueID);
}

TEST(SyntheticCameraSourceProviderTest, HandsOnlyTheSyntheticCameraToTheSyntheticSources)
{
    SyntheticCameraSourceProvider provider(":65000");
    // Asks for a size other than the listed 1280 by 720, so the frame shows that the request
    // decides the size.
    auto camera = provider.createCameraSource("synthetic-camera", 320, 180, 15);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->open());
    VideoFrame frame;
    ASSERT_TRUE(camera->read(frame));
    ASSERT_TRUE(frame.image);
    EXPECT_EQ(frame.image->m_width, 320u);
    EXPECT_EQ(frame.image->m_height, 180u);
    camera->interrupt();

    // Everything else is the devices': a missing V4L2 node, the display, no synthetic tone.
    auto missing = provider.createCameraSource("/dev/video-none", 320, 180, 15);
    // A missing device node still yields a source; the failure only comes from open(). An unknown
    // plain name below yields no source at all.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->open());
    EXPECT_FALSE(provider.createCameraSource("synthetic-camera-2", 320, 180, 15));
    EXPECT_FALSE(provider.createMicrophoneSource("synthetic-microphone", media::AudioStreamDescription::linearPCM(
                                                                             44100, 1, 32, true))
                     ->open());
    EXPECT_FALSE(provider.createMicrophoneSource("", media::AudioStreamDescription::linearPCM(44100, 1, 32, true)));
    EXPECT_FALSE(provider.createScreenSource(FloatRect{{0, 0}, {640, 480}}, 640, 480, 15, true)->open());
}
