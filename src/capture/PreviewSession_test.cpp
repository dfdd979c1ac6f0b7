/*
 * Runs preview sessions on synthetic sources and checks the frame sizes, the number of sources
 * opened and when they are closed. The provider wraps each source it hands out, so that creating
 * and destroying one moves a live count, and it records the size and rate asked for. A test sets
 * the target and size, starts the session and then polls, because the sources are opened and read
 * on the session's thread. The record of requests has no lock, so the tests read it only after
 * stop has returned.
 */
#include "PreviewSession.h"
#include "SyntheticSourceProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace QVXCapture;
using namespace std::chrono_literals;

namespace {

// The synthetic sources, with a count of those alive and the sizes and rates asked for.
class WatchedProvider : public SyntheticSourceProvider {
public:
    struct Asked {
        uint32_t width;
        uint32_t height;
        double frameRate;
    };

    std::unique_ptr<CaptureSource<VideoFrame>> createScreenSource(const FloatRect& rect, uint32_t width,
                                                                  uint32_t height, double frameRate,
                                                                  bool drawCursor) override
    {
        // The qualified call reaches the base class's version; an unqualified one would call this
        // override again without end.
        return watched(SyntheticSourceProvider::createScreenSource(rect, width, height, frameRate, drawCursor),
                       {width, height, frameRate});
    }
    std::unique_ptr<CaptureSource<VideoFrame>> createCameraSource(const std::string& uniqueID, uint32_t width,
                                                                  uint32_t height, double frameRate) override
    {
        return watched(SyntheticSourceProvider::createCameraSource(uniqueID, width, height, frameRate),
                       {width, height, frameRate});
    }

    // Atomic because sources come and go on the session's thread while a test reads the count in
    // the middle of a run.
    std::atomic<int> alive = 0;
    std::vector<Asked> asked; // written on the session's thread, read once it has stopped

private:
    // Passes every call on to the real source and ties the live count to its own lifetime. It
    // holds a reference to the provider's counter, so the provider must outlive it.
    class Source : public CaptureSource<VideoFrame> {
    public:
        Source(std::unique_ptr<CaptureSource<VideoFrame>> inner, std::atomic<int>& alive)
            : m_inner(std::move(inner)), m_alive(alive)
        {
            ++m_alive;
        }
        ~Source() override { --m_alive; }
        bool open() override { return m_inner->open(); }
        bool read(VideoFrame& frame) override { return m_inner->read(frame); }
        void interrupt() override { m_inner->interrupt(); }

    private:
        std::unique_ptr<CaptureSource<VideoFrame>> m_inner;
        std::atomic<int>& m_alive;
    };

    std::unique_ptr<CaptureSource<VideoFrame>> watched(std::unique_ptr<CaptureSource<VideoFrame>> inner, Asked what)
    {
        // A source the base class could not make stays null and is neither recorded nor counted,
        // so the session sees the same failure as without the wrapper.
        if (!inner)
            return nullptr;
        asked.push_back(what);
        return std::make_unique<Source>(std::move(inner), alive);
    }
};

const FloatRect s_display{{0, 0}, {1920, 1080}};

// Polls every 10 ms and takes the frame it finds, so a later takeFrame will not return that one
// again. Null means that no frame came within the limit.
std::shared_ptr<QVXImage> waitForFrame(PreviewSession& session, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (auto frame = session.takeFrame())
            return frame;
        std::this_thread::sleep_for(10ms);
    }
    return nullptr;
}

} // namespace

TEST(PreviewSessionTest, FramesComeAtTheAskedSizeAndOnlyTheNewestIsKept)
{
    auto provider = std::make_shared<WatchedProvider>();
    PreviewSession session(provider, PreviewSession::paneFrameRate);
    // The handler runs on the session's thread, hence the atomic counter.
    std::atomic<int> announced = 0;
    session.setFrameHandler([&] { ++announced; });
    session.showScreen(s_display);
    session.setSize(480, 270);
    session.start();

    const auto first = waitForFrame(session);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_width, 480u);
    EXPECT_EQ(first->m_height, 270u);
    // Frames keep coming while nobody takes them; taking gives the newest once.
    while (announced < 4)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(session.takeFrame(), nullptr);
    // The second take follows the first directly, while frames at 15 a second are due about 67 ms
    // apart, so nothing new should be waiting.
    EXPECT_EQ(session.takeFrame(), nullptr);
    session.stop();
    // Target and size were both set before start, so a single request is expected.
    ASSERT_EQ(provider->asked.size(), 1u);
    EXPECT_EQ(provider->asked[0].frameRate, 15.0);
}

TEST(PreviewSessionTest, ASizeThatKeepsChangingOpensOneSourceOnceSettled)
{
    auto provider = std::make_shared<WatchedProvider>();
    PreviewSession session(provider, PreviewSession::thumbnailFrameRate);
    session.showScreen(s_display);
    session.setSize(320, 180);
    session.start();
    ASSERT_NE(waitForFrame(session), nullptr);

    // Eight sizes, 330 to 400 in steps of 10, come 20 ms apart. Each gap is far below the 200 ms
    // settle time, so none of the sizes on the way should get a source of its own.
    for (uint32_t width = 330; width <= 400; width += 10) {
        session.setSize(width, width * 9 / 16);
        std::this_thread::sleep_for(20ms);
    }
    std::shared_ptr<QVXImage> frame;
    // Frames of the old 320 pixel source may still arrive first and are passed over. The loop ends
    // at a frame 400 wide, or with null when none comes in time.
    while ((frame = waitForFrame(session)) && frame->m_width != 400) {
    }
    ASSERT_NE(frame, nullptr);
    // 400 * 9 / 16 is exactly 225, the last height asked for.
    EXPECT_EQ(frame->m_height, 225u);
    // One source for 320 by 180 and one for 400 by 225.
    EXPECT_EQ(session.sourcesOpened(), 2u);
    EXPECT_EQ(provider->alive, 1);
    session.stop();
    EXPECT_EQ(provider->alive, 0);
    EXPECT_EQ(provider->asked.back().frameRate, 5.0);
}

TEST(PreviewSessionTest, SwitchingToACameraLeavesNoScreenCaptureRunning)
{
    auto provider = std::make_shared<WatchedProvider>();
    PreviewSession session(provider, PreviewSession::paneFrameRate);
    session.showScreen(s_display);
    session.setSize(160, 90);
    session.start();
    ASSERT_NE(waitForFrame(session), nullptr);

    session.showCamera("synthetic-camera");
    while (session.sourcesOpened() < 2)
        std::this_thread::sleep_for(10ms);
    // The camera is already counted as opened here, so a live count of 1 means that the screen
    // source was destroyed and not merely left idle.
    EXPECT_EQ(provider->alive, 1);
    session.stop();
    EXPECT_EQ(provider->alive, 0);
    EXPECT_FALSE(session.isRunning());
    // No camera frame was taken above, so this also checks that a frame still waiting is not
    // handed out after stop.
    EXPECT_EQ(session.takeFrame(), nullptr);
}

TEST(PreviewSessionTest, ACameraThatCannotOpenIsNotTriedAgainUntilAskedAgain)
{
    auto provider = std::make_shared<WatchedProvider>();
    PreviewSession session(provider, PreviewSession::thumbnailFrameRate);
    session.showCamera("no-such-camera");
    session.setSize(160, 90);
    session.start();
    // Three settle times, 600 ms, leave room for the request to settle and the attempt to fail.
    std::this_thread::sleep_for(PreviewSession::settleTime * 3);
    EXPECT_EQ(session.sourcesOpened(), 0u);
    EXPECT_EQ(session.takeFrame(), nullptr);

    // A changed request is what makes the session try again; the failed attempt before it does not
    // add to the count.
    session.showCamera("synthetic-camera");
    EXPECT_NE(waitForFrame(session), nullptr);
    EXPECT_EQ(session.sourcesOpened(), 1u);
}

TEST(PreviewSessionTest, NoSizeOpensNothing)
{
    auto provider = std::make_shared<WatchedProvider>();
    PreviewSession session(provider, PreviewSession::paneFrameRate);
    session.showScreen(s_display);
    // Started with a target but without a size, so the request stays incomplete.
    session.start();
    std::this_thread::sleep_for(PreviewSession::settleTime * 2);
    EXPECT_EQ(session.sourcesOpened(), 0u);
    // One side of zero is enough to keep the request incomplete, even though the other is set.
    session.setSize(0, 90);
    std::this_thread::sleep_for(PreviewSession::settleTime * 2);
    EXPECT_EQ(session.sourcesOpened(), 0u);
}
