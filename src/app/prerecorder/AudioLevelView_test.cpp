#include "AudioLevelMonitor.h"
#include "AudioLevelViewController.h"
#include "LevelIndicator.h"
#include "ModelHelper.h"
#include "PreRecorderApplication.h"
#include "PulseAudioDevices.h"
#include "PulseServer.h"
#include "RecordingSettings.h"

#include <QAbstractButton>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

class AudioLevelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ChildProcess::isInstalled("pulseaudio") || !ChildProcess::isInstalled("pactl"))
            GTEST_SKIP() << "PulseAudio is not installed";
        preRecorderApplication();
        ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID({});
        ModelHelper::sharedHelper().recordingSettings()->setIsAutoGainEnabled(true);
    }

    void startServer(bool withMicrophone)
    {
        m_pulse = std::make_unique<PulseServer>(m_folder.path().toStdString(), withMicrophone);
        ASSERT_TRUE(m_pulse->isRunning());
    }

    static double sourceVolume(const std::string& name)
    {
        const auto source = QVXCapture::PulseAudioDevices().source(name);
        return source ? source->volume : -1;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<PulseServer> m_pulse;
};

} // namespace

TEST_F(AudioLevelViewTest, ALevelInDecibelsIsShownOnTheIndicatorsScaleUnclamped)
{
    startServer(true);
    AudioLevelViewController view;
    struct Case {
        float decibels;
        double level;
    } cases[] = {{-36, 0}, {0, 100}, {-18, 50}, {-54, -50}, {6, 116.6667}};
    for (const Case& c : cases) {
        view.powerLevelChangedTo(c.decibels);
        EXPECT_NEAR(view.levelIndicator()->doubleValue(), c.level, 0.001) << c.decibels;
        EXPECT_NEAR(view.autoGainControl().samples().back(), c.level, 0.001) << c.decibels;
    }
}

TEST_F(AudioLevelViewTest, TheSliderSetsTheMicrophonesVolumeAtOnceUnlessAutomaticGainRuns)
{
    startServer(true);
    AudioLevelViewController view;
    EXPECT_TRUE(view.autoGainControl().isRunning());
    EXPECT_FALSE(view.volumeSlider()->isEnabled());
    EXPECT_EQ(view.autoEnabledImage(), "AutoAudioOn");
    view.autoEnabledButton()->click();
    EXPECT_FALSE(view.autoGainControl().isRunning());
    EXPECT_TRUE(view.volumeSlider()->isEnabled());
    EXPECT_FALSE(ModelHelper::sharedHelper().recordingSettings()->isAutoGainEnabled());

    view.volumeSlider()->setValue(400);
    EXPECT_NEAR(sourceVolume(PulseServer::microphone), 0.4, 0.01);

    // A step of automatic gain moves the device and the slider with it.
    view.automaticGainControl(view.autoGainControl(), 0.025f);
    EXPECT_NEAR(sourceVolume(PulseServer::microphone), 0.425, 0.01);
    EXPECT_EQ(view.volumeSlider()->value(), 425);

    view.autoEnabledButton()->click();
    view.autoEnabledButtonPressed();
    EXPECT_TRUE(view.autoGainControl().isRunning());
    EXPECT_FALSE(view.volumeSlider()->isEnabled());
}

TEST_F(AudioLevelViewTest, AMicrophoneThatAppearsLaterBringsTheControlsToLife)
{
    startServer(false);
    AudioLevelViewController view;
    EXPECT_FALSE(view.volumeSlider()->isEnabled());
    EXPECT_FALSE(view.autoEnabledButton()->isEnabled());
    EXPECT_FALSE(view.levelIndicator()->isEnabled());
    EXPECT_FALSE(view.autoGainControl().isRunning());
    EXPECT_EQ(view.levelMonitor(), nullptr);

    ASSERT_EQ(m_pulse->control({"load-module", "module-remap-source", "master=speakers.monitor",
                                "source_name=late_mic", "source_properties=device.description=Late"}),
              0);
    ASSERT_EQ(m_pulse->control({"set-default-source", "late_mic"}), 0);
    view.microphoneChangeManager().checkDevices();
    EXPECT_TRUE(view.autoEnabledButton()->isEnabled());
    EXPECT_TRUE(view.levelIndicator()->isEnabled());
    EXPECT_TRUE(view.autoGainControl().isRunning());
    ASSERT_NE(view.levelMonitor(), nullptr);
    EXPECT_EQ(view.levelMonitor()->audioID(), "late_mic");
}
