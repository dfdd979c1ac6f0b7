// The helper programs tests start never outlive their test.
#include "ChildProcess.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using namespace std::chrono_literals;

namespace {

// Far longer than any wait below: a helper still there when it is checked has not been ended.
const std::string s_lifetime = "60";
constexpr int s_waitMs = 10000;

// A pipe whose write end only the helper keeps: its reader sees the end of the pipe once the
// helper has gone.
struct LifeLine {
    LifeLine() { EXPECT_EQ(pipe(fds), 0); }
    ~LifeLine()
    {
        close(fds[0]);
        dropWriteEnd();
    }
    int writeEnd() const { return fds[1]; }
    void dropWriteEnd()
    {
        if (fds[1] >= 0)
            close(fds[1]);
        fds[1] = -1;
    }
    // What the helper wrote (one byte), or 0 once it has gone; -1 when nothing came in time.
    int next() const
    {
        pollfd waiting{fds[0], POLLIN, 0};
        char c = 0;
        if (poll(&waiting, 1, s_waitMs) != 1)
            return -1;
        return read(fds[0], &c, 1) == 1 ? 1 : 0;
    }

    int fds[2] = {-1, -1};
};

} // namespace

TEST(ChildProcess, AHelperThatIgnoresTheRequestToEndIsKilledOnceItsGraceIsOver)
{
    LifeLine line;
    const std::string fd = std::to_string(line.writeEnd());
    ChildProcess helper({"sh", "-c", "trap '' TERM; echo >&" + fd + "; exec sleep " + s_lifetime}, line.writeEnd());
    line.dropWriteEnd();
    ASSERT_EQ(line.next(), 1) << "the helper ignores SIGTERM from here on";

    constexpr auto grace = 200ms;
    const auto start = std::chrono::steady_clock::now();
    helper.terminate(grace);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, grace) << "asked to end first";
    EXPECT_EQ(line.next(), 0) << "killed, not left running";
    EXPECT_LT(took, std::chrono::milliseconds(s_waitMs)) << "not waited for to the end of its life";
}

TEST(ChildProcess, AHelperDiesWithTheTestProgramThatLeftItRunning)
{
    LifeLine line;
    const pid_t testProgram = fork();
    ASSERT_GE(testProgram, 0);
    if (testProgram == 0) {
        // Ends without destroying the helper, once it runs, as a test program that keeps a
        // display to its end.
        const std::string fd = std::to_string(line.writeEnd());
        new ChildProcess({"sh", "-c", "echo >&" + fd + "; exec sleep " + s_lifetime}, line.writeEnd());
        line.dropWriteEnd();
        _exit(line.next() == 1 ? 0 : 1);
    }
    line.dropWriteEnd();
    int status = 0;
    ASSERT_EQ(waitpid(testProgram, &status, 0), testProgram);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper never ran";
    EXPECT_EQ(line.next(), 0) << "the helper outlived the program that started it";
}
