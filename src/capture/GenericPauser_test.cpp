/*
 * Checks which events a GenericPauser writes around a pause, using frames of 1/15 s and a writer
 * that records the ids it gets. The tests follow the recorder's order of calls: feed live frames,
 * prepareForPausing() to start holding, pausingCapture() to decide the pause time, then
 * pauseCapture() to finish.
 */
#include "GenericPauser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace QVXCapture;

namespace {

struct Frame {
    int id = 0;
    double seconds = 1.0 / 15;

    std::unique_ptr<Frame> clone() const { return std::make_unique<Frame>(*this); }
    double durationInSeconds() const { return seconds; }
};

class FrameWriter : public GenericPauserHandler<Frame> {
public:
    bool processEvent(const Frame& frame) override
    {
        // A negative id stands for an event the handler refuses.
        if (frame.id < 0)
            return false; // as a handler that has nowhere to write it
        written.push_back(frame.id);
        return true;
    }
    std::vector<int> written;
};

class GenericPauserTest : public testing::Test {
protected:
    GenericPauserTest() { pauser.startCapture(); }

    void feed(int firstId, int count, double seconds = 1.0 / 15)
    {
        for (int id = firstId; id < firstId + count; ++id)
            pauser.event(Frame{id, seconds});
    }

    FrameWriter writer;
    // Declared after writer, which it keeps by reference. The tolerance is half a frame, so
    // writing ends at the frame boundary nearest the pause time.
    GenericPauser<Frame> pauser{writer, 1.0 / 30};
};

} // namespace

// At 12.45 s, 0.05 s are missing, more than the tolerance of 0.033, so frame 1 is written. That
// makes 12.517 s, past the pause time, and frame 2 is dropped.
TEST_F(GenericPauserTest, LiveFrameWithinTheToleranceIsWrittenAndTheNextDropped)
{
    pauser.event(Frame{0, 12.45});
    EXPECT_DOUBLE_EQ(pauser.prepareForPausing(), 12.45);
    EXPECT_DOUBLE_EQ(pauser.pausingCapture(12.5, false), 12.45) << "not there yet";
    feed(1, 2);
    EXPECT_THAT(writer.written, testing::ElementsAre(0, 1));
    EXPECT_NEAR(pauser.numSecondsRecorded(), 12.45 + 1.0 / 15, 1e-9);
    EXPECT_DOUBLE_EQ(pauser.pausingCapture(12.5, false), 12.5);
}

TEST_F(GenericPauserTest, HeldFramesUpToThePauseTimeAreWrittenOnceAndTheRestDropped)
{
    feed(0, 3); // 0.2 s
    pauser.prepareForPausing();
    feed(3, 6);
    EXPECT_NEAR(pauser.pauseBufferLength(), 0.4, 1e-9);
    EXPECT_TRUE(writer.written.size() == 3) << "held while the pause is decided";

    // From 0.2 s, held frames 3, 4 and 5 bring the total to 0.4 s. The second call writes none of
    // them again, because the pauser remembers how far it got in the buffer.
    EXPECT_DOUBLE_EQ(pauser.pausingCapture(0.4, false), 0.4);
    EXPECT_DOUBLE_EQ(pauser.pausingCapture(0.4, false), 0.4);
    feed(9, 2);
    EXPECT_THAT(writer.written, testing::ElementsAre(0, 1, 2, 3, 4, 5));

    pauser.pauseCapture();
    EXPECT_DOUBLE_EQ(pauser.pauseBufferLength(), 0);
    feed(20, 1);
    EXPECT_EQ(writer.written.back(), 20) << "admitted again after the pause";
}

TEST_F(GenericPauserTest, PauseTimeZeroWritesTheWholeBuffer)
{
    feed(0, 1);
    pauser.prepareForPausing();
    feed(1, 3);
    EXPECT_NEAR(pauser.pauseBufferLength(), 0.2, 1e-9);
    // A pause time of zero sets no limit, so the answer is the recorded time: four frames of 1/15
    // s.
    EXPECT_NEAR(pauser.pausingCapture(0, false), 4.0 / 15, 1e-9);
    EXPECT_THAT(writer.written, testing::ElementsAre(0, 1, 2, 3));
}

TEST_F(GenericPauserTest, OnlyWrittenEventsCountAsRecorded)
{
    feed(0, 1);
    pauser.event(Frame{-1, 5.0});
    EXPECT_NEAR(pauser.numSecondsRecorded(), 1.0 / 15, 1e-9);
    pauser.startCapture();
    EXPECT_DOUBLE_EQ(pauser.numSecondsRecorded(), 0);
}

TEST_F(GenericPauserTest, AnInputAlreadyPastThePauseTimeWritesNothingMore)
{
    feed(0, 15); // 1 s
    pauser.prepareForPausing();
    feed(15, 2);
    // The pause time is answered although 1 s is already written; nothing is taken back.
    EXPECT_DOUBLE_EQ(pauser.pausingCapture(0.9, false), 0.9);
    feed(17, 1);
    EXPECT_EQ(writer.written.size(), 15u);
}
