/*
 * Runs the screen source and the monitor list against a virtual X server started for each test,
 * with a red terminal at a known place as the thing to look for. grabOne() opens a new source for
 * a single frame, while the tests about lifetime keep one source through several reads. ffmpeg's
 * grabber gives an independent picture to compare with.
 */
#include "X11Displays.h"
#include "X11ScreenSource.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace QVXCapture;
using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {

constexpr int s_width = 640;
constexpr int s_height = 480;

class X11ScreenSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp() at once, and the test body does not run, so no test meets a null
        // m_server.
        for (const char* tool : {"Xvfb", "xterm", "xdotool", "xrandr", "ffmpeg"}) {
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        m_server = std::make_unique<XvfbServer>(s_width, s_height);
        ASSERT_FALSE(m_server->displayName().empty()) << "Xvfb did not start";
    }

    // A red terminal window at (50, 50), mapped before this returns.
    void showRedWindow()
    {
        // The size is 30 columns by 10 rows of text, and only the offset is in pixels. The title
        // is what the search below waits for, and the sleep keeps the window open.
        m_window = m_server->startClient({"xterm", "-T", "red-window", "-geometry", "30x10+50+50", "-bg", "red",
                                          "-e", "sleep", "60"});
        ASSERT_EQ(m_server->runClient({"xdotool", "search", "--sync", "--onlyvisible", "--name", "red-window"}), 0);
    }

    std::shared_ptr<QVXImage> grabOne(const FloatRect& rect, uint32_t width, uint32_t height, bool cursor)
    {
        X11ScreenSource source(m_server->displayName(), rect, width, height, 15, cursor);
        // ASSERT cannot be used in a function that returns a value. The image is still readable
        // after the source is destroyed here, because it owns its mapping.
        EXPECT_TRUE(source.open());
        VideoFrame frame;
        EXPECT_TRUE(source.read(frame));
        return frame.image;
    }

    // The display as ffmpeg's own X11 grabber sees it, cursor included, in BGRA.
    std::vector<uint8_t> screenshot() const
    {
        // The process id keeps test programs that run side by side from overwriting each other's
        // picture.
        const std::string path = ::testing::TempDir() + "/screenshot-" + std::to_string(getpid()) + ".raw";
        EXPECT_EQ(ChildProcess::run({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size",
                                     std::to_string(s_width) + "x" + std::to_string(s_height), "-i",
                                     m_server->displayName(), "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo",
                                     path}),
                  0);
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        std::filesystem::remove(path);
        return bytes;
    }

    // Members go in reverse order, so the terminal ends before the server it is shown on.
    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<ChildProcess> m_window;
};

const uint8_t* pixelAt(const QVXImage& image, uint32_t x, uint32_t y)
{
    return image.m_data + static_cast<size_t>(y) * image.getNumRowBytes() + x * 4;
}

bool isRed(const uint8_t* bgra)
{
    // The bytes are in the order blue, green, red; the limits leave room for small deviations from
    // pure red.
    return bgra[2] > 200 && bgra[1] < 60 && bgra[0] < 60;
}

const FloatRect s_wholeScreen{{0, 0}, {s_width, s_height}};

} // namespace

TEST_F(X11ScreenSourceTest, FrameShowsWhatTheDisplayShowsWithItsCursor)
{
    showRedWindow();
    // The pointer is placed before both pictures are taken, so that they show its cursor at the
    // same spot.
    ASSERT_EQ(m_server->runClient({"xdotool", "mousemove", "400", "300"}), 0);

    const auto frame = grabOne(s_wholeScreen, s_width, s_height, true);
    const std::vector<uint8_t> reference = screenshot();
    ASSERT_EQ(reference.size(), size_t{s_width} * s_height * 4);

    uint64_t difference = 0;
    for (size_t index = 0; index < reference.size(); index += 4) {
        // The fourth byte is left out, as the server does not define it.
        for (size_t channel = 0; channel < 3; ++channel)
            difference += std::abs(int{frame->m_data[index + channel]} - int{reference[index + channel]});
    }
    // The mean is over 640 * 480 * 3 = 921,600 values. A missing cursor of 160 pixels adds at most
    // 160 * 3 * 255 = 122,400 and would pass here, which is why the cursor is checked separately
    // below.
    EXPECT_LT(static_cast<double>(difference) / (s_width * s_height * 3), 1.0);
    EXPECT_TRUE(isRed(pixelAt(*frame, 60, 60)));

    const auto withoutCursor = grabOne(s_wholeScreen, s_width, s_height, false);
    int cursorPixels = 0;
    // A box of 20 by 20 pixels around the pointer, where the two frames should differ by the
    // cursor alone.
    for (uint32_t y = 290; y < 310; ++y) {
        for (uint32_t x = 390; x < 410; ++x)
            cursorPixels += std::memcmp(pixelAt(*frame, x, y), pixelAt(*withoutCursor, x, y), 3) != 0;
    }
    EXPECT_GT(cursorPixels, 10) << "the pointer's cursor is not in the frame";
}

TEST_F(X11ScreenSourceTest, PartOfTheDisplayScaledToTheFrameSize)
{
    showRedWindow();
    const auto frame = grabOne(FloatRect{{40, 40}, {400, 300}}, 200, 150, false);
    ASSERT_EQ(frame->m_width, 200u);
    ASSERT_EQ(frame->m_height, 150u);
    // 400 by 300 pixels shrink to half, so (10, 10) shows display pixel (60, 60) inside the
    // window, and (2, 2) shows (44, 44), outside its corner at (50, 50).
    EXPECT_TRUE(isRed(pixelAt(*frame, 10, 10)));
    EXPECT_FALSE(isRed(pixelAt(*frame, 2, 2)));
}

TEST_F(X11ScreenSourceTest, DisplaysAreTheRandrMonitors)
{
    const auto whole = X11Displays::monitors(m_server->displayName());
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].width, s_width);
    EXPECT_EQ(whole[0].height, s_height);

    // Each number before a slash is in pixels and the one after it in millimetres; "none" ties the
    // monitor to no output.
    ASSERT_EQ(m_server->runClient({"xrandr", "--setmonitor", "left", "320/100x480/100+0+0", "none"}), 0);
    ASSERT_EQ(m_server->runClient({"xrandr", "--setmonitor", "right", "320/100x480/100+320+0", "none"}), 0);
    const auto split = X11Displays::monitors(m_server->displayName());
    // Not exactly two, since the server may go on listing a monitor for its own output.
    ASSERT_GE(split.size(), 2u);
    const auto right = std::find_if(split.begin(), split.end(), [](const auto& m) { return m.name == "right"; });
    ASSERT_NE(right, split.end());
    EXPECT_EQ(*right, (X11Displays::Monitor{"right", 320, 0, 320, 480, false}));
}

TEST_F(X11ScreenSourceTest, DisplayThatGoesAwayEndsTheSource)
{
    X11ScreenSource source(m_server->displayName(), s_wholeScreen, s_width, s_height, 30, true);
    ASSERT_TRUE(source.open());
    VideoFrame frame;
    // A good frame first shows that the later false comes from the server's end and not from a
    // source that never worked.
    ASSERT_TRUE(source.read(frame));
    m_server->stop();
    EXPECT_FALSE(source.read(frame));
}

TEST_F(X11ScreenSourceTest, UnusableDisplayOrRectangleDoesNotOpen)
{
    EXPECT_FALSE(X11ScreenSource(":65000", s_wholeScreen, s_width, s_height, 15, true).open());
    EXPECT_TRUE(X11Displays::monitors(":65000").empty());
    // The rectangle starts at column 640, one past the last, so clipping leaves left and right
    // both at 640.
    EXPECT_FALSE(
        X11ScreenSource(m_server->displayName(), FloatRect{{s_width, 0}, {100, 100}}, 100, 100, 15, true).open());
}

TEST_F(X11ScreenSourceTest, FramesStillHeldAreNeverWrittenAgain)
{
    showRedWindow();
    X11ScreenSource source(m_server->displayName(), s_wholeScreen, s_width, s_height, 60, false);
    ASSERT_TRUE(source.open());
    // Eight is more than the four segments a source keeps, so the later frames have to be copied
    // through the connection.
    std::vector<VideoFrame> held(8);
    for (VideoFrame& frame : held)
        ASSERT_TRUE(source.read(frame));
    std::set<const uint8_t*> distinct;
    for (const VideoFrame& frame : held) {
        distinct.insert(frame.image->m_data);
        EXPECT_TRUE(isRed(pixelAt(*frame.image, 60, 60)));
    }
    // All frames are alive at once, so equal addresses would mean that one was overwritten by
    // another.
    EXPECT_EQ(distinct.size(), held.size());
    // Dropping the frames frees their segments for the next read.
    held.clear();
    VideoFrame again;
    EXPECT_TRUE(source.read(again));
}
