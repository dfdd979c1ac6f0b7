/*
 * Drives the real recorder from outside, with key presses on a private X display, and judges it by
 * its visible windows and by the movie files it writes. Each test starts the program on a spool of
 * a chosen size, presses the record key and then follows the sheets by counting windows: one is
 * the recording window alone, two means a sheet or the countdown is also up. The spool is mounted
 * only in the program's own mount namespace, so the helpers that look at or fill it enter that
 * namespace through the process id.
 */
#include "ChildProcess.h"
#include "PrivateDesktop.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::outputOf;
using QVXCapture::testing::PrivateDesktop;
using QVXCapture::testing::XvfbServer;

namespace {

// The recorder program on a private X display, its spool folder a small
// memory file system of its own in a mount namespace of its own, filled with
// fallocate to bring the free space where each case wants it.
class DiskSpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here also skips the test's body; TearDown still runs and finds no program to end.
        if (const std::string missing = PrivateDesktop::missingTool(
                {"Xvfb", "pulseaudio", "xdotool", "ffmpeg", "unshare", "nsenter", "fallocate"});
            !missing.empty())
            GTEST_SKIP() << missing << " is not installed";
        // Making a mount namespace needs privileges that many build machines and containers
        // withhold, so it is tried first with a command that does nothing.
        if (ChildProcess::run({"unshare", "-m", "true"}) != 0)
            GTEST_SKIP() << "no mount namespace may be made here";
        m_desktop = std::make_unique<PrivateDesktop>(m_root.path().toStdString(), 800, 600);
        ASSERT_TRUE(m_desktop->isRunning());
        m_xvfb = &m_desktop->display();
        ASSERT_TRUE(QDir().mkpath(spool()));
    }

    void TearDown() override
    {
        // A test that fails midway leaves the recorder running. Its mount goes with its namespace
        // once the last process in it has ended.
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    QString spool() const { return m_root.filePath("var/spool/halvorn-recorder"); }

    void start(int megabytes)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : m_desktop->environment())
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        environment.insert("SPOOL", spool());
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        // The shell receives the recorder's path as $0, and exec replaces the shell with it. As
        // unshare also runs its command in place, processId() is the recorder's own id, on which
        // nsenter and the window search by pid depend. The && chain keeps the recorder from
        // starting on an unmounted spool.
        const QString script = QStringLiteral("mount -t tmpfs -o size=%1m tmpfs \"$SPOOL\" && mkdir -m 1777 "
                                              "\"$SPOOL/Capturing\" && exec \"$0\"")
                                   .arg(megabytes);
        // Private propagation keeps the mount from reaching the rest of the system.
        m_program.start("unshare", {"-m", "--propagation", "private", "sh", "-c", script, TAVRIN_RECORDER_PROGRAM});
        ASSERT_TRUE(m_program.waitForStarted());
    }

    // Takes space on the program's own view of the spool.
    void fill(const std::string& name, int megabytes) const
    {
        // Written from the test's own namespace, the file would land in the plain folder beneath
        // the mount and take nothing from the recorder. The space is reserved without writing the
        // data.
        ASSERT_EQ(ChildProcess::run({"nsenter", "-t", std::to_string(m_program.processId()), "-m", "fallocate", "-l",
                                     std::to_string(megabytes) + "m", spool().toStdString() + "/" + name}),
                  0);
    }

    std::string display() const { return "DISPLAY=" + m_xvfb->displayName(); }

    bool shows(const std::string& title) const
    {
        // The title is matched as a whole, by ^ and $: the pre-recorder's title is also the
        // beginning of the recording window's, and an open match would confuse the two.
        return !outputOf(display() + " xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty();
    }

    int visibleWindows() const
    {
        const std::string ids = outputOf(display() + " xdotool search --onlyvisible --pid "
                                         + std::to_string(m_program.processId()) + " 2>/dev/null");
        // The search prints one window id per line, so the line breaks give the count; no output
        // gives 0.
        return int(std::count(ids.begin(), ids.end(), '\n'));
    }

    // Looks five times a second: 20 seconds are 100 attempts, plus the time the condition itself
    // takes. The condition may act as well as look, as the one in record() does.
    static bool waitFor(const std::function<bool()>& condition, int seconds = 20)
    {
        for (int attempt = 0; attempt < seconds * 5; ++attempt) {
            if (condition())
                return true;
            QThread::msleep(200);
        }
        return false;
    }

    // The record key, pressed until the launch has bound it.
    void record() const
    {
        ASSERT_TRUE(waitFor([this] {
            if (shows("Halvorn Tavrin Recorder - Recording"))
                return true;
            m_xvfb->runClient({"xdotool", "key", "ctrl+shift+r"});
            return false;
        }));
    }

    void key(const std::string& name) const { ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", name}), 0); }

    void screenshot(const std::string& name) const
    {
        // Pictures are for people to look at: a failed capture does not fail the test.
        QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
        ChildProcess::run({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-i", m_xvfb->displayName(), "-frames:v",
                           "1", std::string(TAVRIN_SCREENSHOT_DIR "/disk-") + name + ".png"});
    }

    bool movieRecorded() const
    {
        // Any line left by grep means that a movie file exists, whatever its size.
        return !outputOf("nsenter -t " + std::to_string(m_program.processId()) + " -m sh -c 'ls \""
                         + spool().toStdString() + "/Capturing\"' | grep mp4$")
                    .empty();
    }

    // What the movies being recorded hold so far.
    long long moviesBytes() const
    {
        // The leading 0 gives stoll a number to read even when the command prints nothing; 01234
        // still reads as 1234.
        return std::stoll("0" + outputOf("nsenter -t " + std::to_string(m_program.processId()) + " -m sh -c 'cat \""
                                         + spool().toStdString() + "/Capturing\"/*.mp4 | wc -c'"));
    }

    // Whether the movies grow over a few seconds, as they do while the recorder records.
    bool moviesGrow() const
    {
        const long long before = moviesBytes();
        // Long enough for a running recording to write more to its files.
        QThread::sleep(3);
        return moviesBytes() > before;
    }

    QTemporaryDir m_root;
    std::unique_ptr<PrivateDesktop> m_desktop;
    const XvfbServer* m_xvfb = nullptr;
    QProcess m_program;
};

// Enough space asks nothing: the countdown runs on every screen, and the stop
// key during it records nothing and returns to the pre-recorder.
TEST_F(DiskSpaceTest, WithEnoughSpaceTheCountdownRunsAndTheStopKeyEndsIt)
{
    // The size is only an upper limit: a tmpfs takes memory as files fill it.
    start(4096);
    record();
    // At once: the countdown lasts under three seconds.
    ASSERT_TRUE(waitFor([this] { return visibleWindows() == 2; })) << "the countdown";
    key("ctrl+shift+s");
    ASSERT_TRUE(waitFor([this] { return !shows("Halvorn Tavrin Recorder - Recording"); }));
    EXPECT_TRUE(shows("Halvorn Tavrin Recorder"));
    // Outlasts what was left of the countdown, so one that had survived the stop key would have
    // begun a movie by now.
    QThread::sleep(3);
    EXPECT_FALSE(movieRecorded());
    EXPECT_TRUE(shows("Halvorn Tavrin Recorder"));
}

TEST_F(DiskSpaceTest, BelowOneHundredMegabytesTheRecordingIsRefused)
{
    start(50);
    record();
    // Kept instead of asserted at once, so that a picture exists even when the sheet never came.
    // The second picture, a second later, replaces the first.
    const bool sheet = waitFor([this] { return visibleWindows() == 2; }, 8);
    screenshot("refused");
    ASSERT_TRUE(sheet) << "the error sheet " << visibleWindows();
    QThread::sleep(1);
    screenshot("refused");
    key("Return");
    ASSERT_TRUE(waitFor([this] { return !shows("Halvorn Tavrin Recorder - Recording"); }));
    EXPECT_TRUE(shows("Halvorn Tavrin Recorder"));
    EXPECT_FALSE(movieRecorded());
}

TEST_F(DiskSpaceTest, BelowTwoGigabytesThePresenterChoosesAndCancelReturns)
{
    // Between the two limits: too little to start without asking, too much to be refused.
    start(1536);
    record();
    ASSERT_TRUE(waitFor([this] { return visibleWindows() == 2; })) << "the Record/Cancel sheet";
    QThread::sleep(1);
    screenshot("record-or-cancel");
    key("Escape");
    ASSERT_TRUE(waitFor([this] { return !shows("Halvorn Tavrin Recorder - Recording"); }));
    EXPECT_TRUE(shows("Halvorn Tavrin Recorder"));
    EXPECT_FALSE(movieRecorded());
}

// While recording: one warning below 500 MB, and below 100 MB a pause with
// the error sheet.
TEST_F(DiskSpaceTest, WhileRecordingAWarningThenAPauseWithTheErrorSheet)
{
    // The sizes walk down through the limits. 560 is under 2 GB, so the Record/Cancel sheet comes
    // first, but over 500, so no warning yet. Taking 100 leaves at most 460, below 500; taking 400
    // more leaves at most 60, below 100. The movies themselves lower these figures a little.
    start(560);
    record();
    ASSERT_TRUE(waitFor([this] { return visibleWindows() == 2; })) << "the Record/Cancel sheet";
    key("Return");
    ASSERT_TRUE(waitFor([this] { return movieRecorded(); }));
    ASSERT_TRUE(waitFor([this] { return visibleWindows() == 1; })) << "the countdown is over";

    EXPECT_TRUE(moviesGrow()) << "recording";

    fill("first", 100);
    ASSERT_TRUE(waitFor([this] { return visibleWindows() == 2; })) << "the warning sheet";
    QThread::sleep(1);
    screenshot("warning");
    key("Return");
    ASSERT_TRUE(waitFor([this] { return visibleWindows() == 1; }));
    // Longer than the five seconds between two polls, so the space is measured at least once more
    // while still below the warning level.
    QThread::sleep(6);
    EXPECT_EQ(visibleWindows(), 1) << "the warning comes once";

    fill("second", 400);
    ASSERT_TRUE(waitFor([this] { return visibleWindows() == 2; })) << "the error sheet";
    QThread::sleep(1);
    screenshot("error-while-recording");
    key("Return");
    ASSERT_TRUE(waitFor([this] { return visibleWindows() == 1; }));
    // Both are needed: the window alone would not show that writing has stopped, and still files
    // alone would not tell a pause from an ended recording.
    EXPECT_TRUE(shows("Halvorn Tavrin Recorder - Recording")) << "paused, not stopped";
    EXPECT_FALSE(moviesGrow()) << "paused";
}

} // namespace
