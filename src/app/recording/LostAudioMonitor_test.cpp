/*
 * Checks an alarm for long silence against a clock that the test moves by hand, so that minutes of
 * readings take no real time. A table gives stretches of levels and the seconds at which alarms
 * are due; the test feeds the readings one at a time and the delegate notes the clock at each
 * alarm. A second test writes property lists below a temporary root and checks which content
 * switches monitoring on.
 */
#include "LostAudioMonitor.h"

#include "FilePaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

using namespace std::chrono;

// Readings every 0.1 s from `from` up to, not including, `to`; a pause or resume first when asked.
struct Stretch {
    double from;
    double to;
    float level;
    bool resetFirst = false;
};

struct LostAudioCase {
    const char* name;
    std::vector<Stretch> stretches;
    std::vector<double> alarms; // seconds of the readings that raise the alarm
};

// Holds the clock and listens as well: an alarm is stamped with the time of the reading being fed,
// so now must be set before each call into the monitor.
struct AlarmTimes : LostAudioLevelMonitorDelegate {
    void didLoseAudio() override { times.push_back(now); }
    double now = 0;
    std::vector<double> times;
};

class LostAudioMonitorTest : public ::testing::TestWithParam<LostAudioCase> {};

} // namespace

TEST_P(LostAudioMonitorTest, AlarmsOncePerSilentStretch)
{
    AlarmTimes alarms;
    LostAudioMonitor monitor(std::make_unique<AudioLevelMonitor>(QString()), [&alarms] {
        return steady_clock::time_point() + duration_cast<steady_clock::duration>(duration<double>(alarms.now));
    });
    monitor.setDelegate(&alarms);
    for (const Stretch& stretch : GetParam().stretches) {
        // The clock moves before the reset, so that the new time frame counts from the start of
        // this stretch: a reset at 40 s puts the alarm at 85.1 s.
        alarms.now = stretch.from;
        if (stretch.resetFirst)
            monitor.resetLostAudioClock();
        // Counting whole tenths avoids the drift of adding 0.1 over and over. A stretch from 0 to
        // 45.1 feeds tenths 0 to 450; its last reading, at 45.0 s, makes exactly 45 s of silence,
        // which is not yet enough.
        for (int tenth = static_cast<int>(std::lround(stretch.from * 10)); tenth < std::lround(stretch.to * 10); ++tenth) {
            alarms.now = tenth / 10.0;
            monitor.powerLevelChangedTo(stretch.level);
        }
    }
    ASSERT_EQ(alarms.times.size(), GetParam().alarms.size());
    for (size_t i = 0; i < alarms.times.size(); ++i)
        EXPECT_NEAR(alarms.times[i], GetParam().alarms[i], 1e-6);
}

// An alarm needs more than 45 s since the last mean of -70 or above. One 0 among nine readings of
// -80 gives -72, so the clock runs on. After the sound at 50 s, two of -20 and eight of -80 still
// give -68 at 51.7 s, while one and nine give -74 at 51.8 s; 96.8 s is the first reading more than
// 45 s after 51.7 s.
INSTANTIATE_TEST_SUITE_P(
    Readings, LostAudioMonitorTest,
    ::testing::Values(
        LostAudioCase{"SilenceOfExactlyTheTimeFrameRaisesNothing", {{0, 45.1, -80}}, {}},
        LostAudioCase{"FirstReadingPastTheTimeFrameAlarmsOnce", {{0, 60, -80}}, {45.1}},
        LostAudioCase{"NoChannelCountsAsSilence", {{0, 50, -1000000}}, {45.1}},
        LostAudioCase{"FloorOfDigitalSilenceCountsAsSilence", {{0, 50, -160}}, {45.1}},
        LostAudioCase{"ThresholdItselfIsSound", {{0, 60, -70}}, {}},
        // +20 among nine readings of -80 makes a mean of -70, heard until it leaves the last ten at 31 s.
        LostAudioCase{"OneLoudReadingRestartsTheTimeFrame", {{0, 30, -80}, {30, 30.1, 20}, {30.1, 80, -80}}, {76.0}},
        LostAudioCase{"QuietReadingThatLeavesTheMeanBelowKeepsTheClock",
                      {{0, 30, -80}, {30, 30.1, 0}, {30.1, 50, -80}},
                      {45.1}},
        // The mean of the last ten falls below -70 at 51.8 s.
        LostAudioCase{"SoundRearmsTheAlarm", {{0, 50, -80}, {50, 51, -20}, {51, 100, -80}}, {45.1, 96.8}},
        // After the meter's unplugged readings leave the mean, sound is heard again at once.
        LostAudioCase{"SoundAfterNoChannelIsHeardOnceTheMeanForgets",
                      {{0, 40, -1000000}, {40, 41, -20}, {41, 86, -80}},
                      {}},
        LostAudioCase{"PauseOrResumeNeedsAWholeTimeFrameAgain", {{0, 40, -80}, {40, 100, -80, true}}, {85.1}},
        LostAudioCase{"ResetAfterTheAlarmRearmsIt", {{0, 50, -80}, {50, 100, -80, true}}, {45.1, 95.1}}),
    [](const ::testing::TestParamInfo<LostAudioCase>& info) { return std::string(info.param.name); });

TEST(LostAudioMonitorConfigurationTest, OnlyABooleanTrueSwitchesMonitoringOn)
{
    QTemporaryDir root;
    qputenv("HALVORN_ROOT", root.path().toUtf8());
    const QString path = FilePaths::controllerDirectory() + "/Uploader.plist";
    const auto plist = [](const char* value) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>monitorLostAudio</key>\n\t")
               + value + "\n</dict>\n</plist>\n";
    };
    EXPECT_FALSE(LostAudioMonitor::monitorLostAudio()); // no folder
    ASSERT_TRUE(QDir().mkpath(FilePaths::controllerDirectory()));
    EXPECT_FALSE(LostAudioMonitor::monitorLostAudio()); // no file
    // One path is rewritten for each entry, so an answer kept from the first, true, would fail the
    // second.
    const std::vector<std::pair<QByteArray, bool>> files{
        {plist("<true/>"), true},
        {plist("<false/>"), false},
        {plist("<string>true</string>"), false},
        {plist("<integer>1</integer>"), false},
        {"<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n", false},
        {"not a property list", false},
    };
    for (const auto& [content, expected] : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(LostAudioMonitor::monitorLostAudio(), expected) << content.toStdString();
    }
    qunsetenv("HALVORN_ROOT");
}
