#include "AudioSelectorViewController.h"
#include "AudioSelectorViewControllerDelegate.h"
#include "ModelHelper.h"
#include "PreRecorderApplication.h"
#include "PulseServer.h"
#include "RecordingSettings.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

struct Choices : AudioSelectorViewControllerDelegate {
    QStringList chosen;
    void audioSelector(AudioSelectorViewController&, const QString& device) override { chosen << device; }
};

} // namespace

TEST(AudioSelector, ListsTheMicrophonesMarksTheCurrentOneAndKeepsItWithoutASelection)
{
    if (!ChildProcess::isInstalled("pulseaudio") || !ChildProcess::isInstalled("pactl"))
        GTEST_SKIP() << "PulseAudio is not installed";
    preRecorderApplication();
    QTemporaryDir folder;
    PulseServer pulse(folder.path().toStdString());
    ASSERT_TRUE(pulse.isRunning());
    const auto settings = ModelHelper::sharedHelper().recordingSettings();
    settings->setAudioDeviceID(QString::fromLatin1(PulseServer::microphone));
    Choices choices;
    QPointer selector = new AudioSelectorViewController;
    selector->setDelegate(&choices);
    ASSERT_TRUE(selector->microphones().has_value());
    ASSERT_EQ(selector->tableView()->count(), 1);
    EXPECT_TRUE(selector->tableView()->item(0)->isSelected());

    // A microphone plugged in while the window is open joins the list.
    ASSERT_EQ(pulse.control({"load-module", "module-remap-source", "master=speakers.monitor", "source_name=second_mic"}), 0);
    selector->microphoneChangeManager().checkDevices();
    EXPECT_EQ(selector->tableView()->count(), 2);

    // OK with no row selected keeps the microphone chosen before.
    selector->tableView()->clearSelection();
    selector->systemAudioCheckbox()->setChecked(false);
    selector->okPressed();
    EXPECT_TRUE(choices.chosen.isEmpty());
    EXPECT_EQ(settings->audioDeviceID(), QString::fromLatin1(PulseServer::microphone));
    EXPECT_FALSE(settings->isSystemAudioEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector.isNull());

    selector = new AudioSelectorViewController;
    selector->setDelegate(&choices);
    const QList<AudioSelectorViewController::Microphone> microphones = selector->microphones().value();
    const int second = int(std::find_if(microphones.begin(), microphones.end(),
                                        [](const auto& m) { return m.name == "second_mic"; })
                           - microphones.begin());
    selector->tableView()->item(second)->setSelected(true);
    selector->okPressed();
    EXPECT_EQ(choices.chosen, QStringList{"second_mic"});
    EXPECT_EQ(settings->audioDeviceID(), "second_mic");
    settings->setAudioDeviceID({});
    settings->setIsSystemAudioEnabled(true);
}
